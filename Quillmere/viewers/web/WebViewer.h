#pragma once

#include "app/ToolbarContribution.h"
#include "viewers/WebControllerHost.h"
#include "viewers/web/WebController.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;
class Resource;
class ViewerBridge;
class WebController;

// The screen the Workspace shows for a web resource: the controller's web view, a 2-point progress bar
// while a visible page loads, the "Preparing Reader Mode…" view while the reader page is made, the
// failure placeholder with "Try Again", and a toolbar with the Reader/Original picker and Reload.
// The web view never leaves the layout and is never hidden (a hidden view would be throttled); while it
// must not be seen an opaque layer covers it. The controller is attached when the screen comes on screen
// and detached when it goes away (WebControllerHost).
class WebViewer : public WebControllerHost, public ToolbarContribution {
    Q_OBJECT
    Q_INTERFACES(ToolbarContribution)
public:
    static inline const QString failureTitle = QStringLiteral("Couldn’t load this page");
    static inline const QString preparingText = QStringLiteral("Preparing Reader Mode…");
    static inline const QString pickerToolTip = QStringLiteral(
        "Reader Mode strips ads and navigation. Switch to Original for logins or interactive pages.");

    WebViewer(Resource* resource, ViewerBridge* bridge, QWidget* parent = nullptr);
    ~WebViewer() override;

    WebController* controller() const { return m_controller; }
    // The screen's own bar, shown until a host takes its items (the View picker and Reload).
    QToolBar* toolbar() const { return m_toolbar; }
    QList<QWidget*> takeToolbarItems() override;
    QToolButton* readerButton() const { return m_reader; }
    QToolButton* originalButton() const { return m_original; }
    QToolButton* reloadButton() const { return m_reload; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    // What covers the web view now: null while the web view is seen, else the layer shown over it.
    QWidget* shownLayer() const;
    QWidget* failureLayer() const { return m_failureLayer; }
    QWidget* preparingLayer() const { return m_preparingLayer; }
    QLabel* failureLabel() const { return m_failureText; }
    QProgressBar* topProgressBar() const { return m_topBar; }

Q_SIGNALS:
    // A new controller exists and is about to be attached (tests shorten its delays here).
    void controllerCreated(WebController* controller);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolBar* buildToolbar();
    QWidget* buildViewPicker();
    QToolButton* buildReloadButton();
    QWidget* buildViewerArea();
    QWidget* buildPreparingLayer();
    QWidget* buildFailureLayer();

    StudyWebView* startController() override;
    QObject* releaseController() override;
    void refresh() override;
    void placeTopBar();

    QPointer<Resource> m_resource;
    QPointer<ViewerBridge> m_bridge;
    QPointer<WebController> m_controller;

    QToolBar* m_toolbar;
    QWidget* m_toolbarItems;
    QList<QPointer<QWidget>> m_takenItems;
    QWidget* m_picker;
    QToolButton* m_reader;
    QToolButton* m_original;
    QToolButton* m_reload;
    QWidget* m_area;
    QStackedWidget* m_cover;
    QWidget* m_blankLayer;
    QWidget* m_preparingLayer;
    QWidget* m_failureLayer;
    QLabel* m_failureText;
    QPushButton* m_tryAgain;
    QProgressBar* m_topBar;
};
