#pragma once

#include "app/ToolbarContribution.h"
#include "viewers/pdf/PDFController.h"
#include "viewers/pdf/PDFOutlinePopover.h"
#include "viewers/pdf/PDFStatusCapsule.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class Resource;
class ViewerBridge;

// The screen the Workspace shows for a PDF resource: the document (or the failure view), the status
// capsule, and a toolbar with the search field, the table of contents and the reading menu (themes and
// zoom). It makes a controller when it comes on screen, attaches it, and detaches it when it leaves; a
// screen that comes back starts with a new controller.
class PDFViewer : public QWidget, public ToolbarContribution {
    Q_OBJECT
    Q_INTERFACES(ToolbarContribution)
public:
    PDFViewer(Resource* resource, ViewerBridge* bridge, QWidget* parent = nullptr);
    ~PDFViewer() override;

    PDFController* controller() const { return m_controller; }
    // The screen's own bar, shown until a host takes its items (search field, contents, reading menu).
    QToolBar* toolbar() const { return m_toolbar; }
    QList<QWidget*> takeToolbarItems() override;
    // Find, Zoom In, Zoom Out and Fit Width.
    QList<QAction*> hostShortcuts() const override;
    QAction* findAction() const { return m_find; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* outlineButton() const { return m_outlineButton; }
    QToolButton* readingMenuButton() const { return m_readingButton; }
    QAction* themeAction(PDFTheme theme) const;
    QAction* zoomInAction() const { return m_zoomIn; }
    QAction* zoomOutAction() const { return m_zoomOut; }
    QAction* fitWidthAction() const { return m_fitWidth; }
    PDFStatusCapsule* capsule() const { return m_capsule; }
    PDFOutlinePopover* outlinePopover() const { return m_popover; }
    QWidget* failureView() const { return m_failure; }
    // The failure view's reason line.
    QLabel* failureText() const { return m_failureText; }
    bool showOutline() const { return m_showOutline; }
    void setShowOutline(bool show);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the screen, made once by the constructor, top to bottom.
    QToolBar* makeToolbar();
    QToolButton* makeOutlineButton();
    QToolButton* makeReadingMenu();
    void addZoomActions(QMenu* menu);
    QLineEdit* makeSearchField();
    void makeFindShortcut();
    QWidget* makeDocumentArea();
    void makeOutlinePopover();

    void makeController();
    void dropController();
    void refresh();
    void placeCapsule();
    void submitSearch();
    void queryChanged(const QString& text);
    void takeKeyboard();

    QPointer<Resource> m_resource;
    QPointer<ViewerBridge> m_bridge;
    PDFController* m_controller = nullptr;
    QString m_query;
    bool m_showOutline = false;
    bool m_searchChosen = false; // the search field has the keyboard because the reader put it there

    QToolBar* m_toolbar;
    QWidget* m_toolbarItems;
    QList<QPointer<QWidget>> m_takenItems;
    QAction* m_find;
    QLineEdit* m_search;
    QToolButton* m_outlineButton;
    QToolButton* m_readingButton;
    QActionGroup* m_themes;
    QAction* m_zoomIn;
    QAction* m_zoomOut;
    QAction* m_fitWidth;
    QWidget* m_documentArea;
    QStackedWidget* m_documentStack;
    QWidget* m_failure;
    QLabel* m_failureText = nullptr;
    PDFStatusCapsule* m_capsule;
    PDFOutlinePopover* m_popover;
};

// The viewer for a PDF resource, in the form the Workspace makes viewers.
QWidget* makePDFViewer(Resource* resource, ViewerBridge* bridge, bool compact, QWidget* parent);
