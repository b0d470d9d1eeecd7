#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class Resource;
class ViewerBridge;
class ElidedLabel;
class GoalStrip;
class PanelTransition;
class SelectionBar;
class StudyPanel;
class QLabel;
class QSplitter;
class QToolButton;
class QToolBar;
class FocusButton;

// The screen of the open resource: the viewer for its kind with the goal strip, selection bar, snip
// overlay and translation card over it, the Study Panel column, and one toolbar (Library, title, the
// viewer's own items, Snip, focus, Study Panel).
class WorkspaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 760;
    static constexpr int panelMinWidth = 280;
    static constexpr int panelIdealWidth = 360;
    static constexpr int panelMaxWidth = 560;
    static constexpr int selectionBarBottom = 52;
    static constexpr int translationCardMargin = 14;

    explicit WorkspaceView(Resource* resource, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    Resource* resource() const { return m_resource; }
    bool isCompact() const { return m_compact; }
    QWidget* viewer() const { return m_viewer; }
    QWidget* viewerArea() const { return m_viewerArea; }
    StudyPanel* studyPanel() const { return m_panel; }
    QToolBar* toolbar() const { return m_toolbar; }
    // The viewer's items in the toolbar; empty for a viewer that keeps its controls to itself.
    QList<QWidget*> viewerToolbarItems() const;
    ElidedLabel* titleLabel() const { return m_title; }
    ElidedLabel* subtitleLabel() const { return m_subtitle; }
    SelectionBar* selectionBar() const { return m_selectionBar; }
    QWidget* snipOverlay() const { return m_snipOverlay; }
    class TranslationCard* translationCard() const;
    QString subtitle() const;
    // Kind label " · " progress; empty while compact. A leading "www." of the host is dropped.
    static QString subtitleFor(const Resource* resource, bool compact);

    // How viewers are made for a kind; replaced by the viewers when they are built in.
    using ViewerFactory = std::function<QWidget*(Resource*, ViewerBridge*, bool compact, QWidget* parent)>;
    static void setViewerFactory(ViewerFactory factory);

    // The Workspace's one Esc route: the snip overlay first, then the translation card.
    void escape();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* buildToolbar(Resource* resource);
    void buildLibraryButton();
    QWidget* buildTitles();
    void buildToolbarButtons(Resource* resource);
    QSplitter* buildSplitter(Resource* resource);
    void followState(Resource* resource);
    void applyCompactRule(bool force);
    void refreshToolbar();
    void refreshOverlays();
    void refreshTranslation();
    void layoutOverlays();
    QRect selectionBarPlace() const;
    QRect translationCardPlace() const;
    void takeViewerToolbarItems();
    void refreshPanel();
    void applyPanelWidth();
    void refreshGoal();

    QPointer<Resource> m_resource;
    bool m_compact = false;
    bool m_compactEvaluated = false;
    QToolBar* m_toolbar;
    QToolButton* m_library;
    class QAction* m_libraryAction;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    QWidget* m_viewerItems;
    class QAction* m_viewerItemsAction;
    QList<QPointer<QToolButton>> m_labelledViewerButtons;
    QToolButton* m_snip;
    class QAction* m_snipAction;
    FocusButton* m_focus;
    QToolButton* m_panelToggle;
    QSplitter* m_splitter;
    GoalStrip* m_goal;
    QWidget* m_viewerArea;
    QWidget* m_viewer = nullptr;
    SelectionBar* m_selectionBar = nullptr;
    PanelTransition* m_selectionBarTransition = nullptr;
    QPointer<QWidget> m_snipOverlay;
    QPointer<class TranslationCard> m_translationCard;
    PanelTransition* m_translationCardTransition = nullptr;
    StudyPanel* m_panel;
    bool m_panelWidthPending = false;
};
