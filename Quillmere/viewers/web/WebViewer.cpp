/*
 * Shows a web resource by stacking an opaque cover and a thin progress bar over the controller's
 * web view. The constructor only builds widgets; startController() makes the controller, connects
 * its change signals to refresh() and attaches it, and releaseController() lets it go. Clicks go
 * to the controller, and refresh() reads loading, visibility, failure and reader mode back from it
 * to choose the cover's layer and the checked segment. Without a controller refresh() uses
 * defaults, so it needs only the widgets to exist.
 */
#include "viewers/web/WebViewer.h"

#include "app/Icons.h"
#include "app/ViewerBridge.h"
#include "model/Models.h"
#include "viewers/LoadFailureLayer.h"
#include "viewers/StudyWebView.h"
#include "viewers/web/WebController.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTopBarHeight = 2;

// By default a QLabel guesses whether its text is rich text; plain text shows markup characters as
// they are.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Auto-fill paints the Window role, so that role takes the Base colour. The fill is what makes the
// cover's layers opaque over the web view.
void paintTextBackground(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    widget->setPalette(palette);
}

QColor secondaryColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

} // namespace

WebViewer::WebViewer(Resource* resource, ViewerBridge* bridge, QWidget* parent)
    : WebControllerHost(parent), m_resource(resource), m_bridge(bridge) {
    setObjectName(QStringLiteral("webViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(buildViewerArea(), 1);
    setViewerArea(m_area, {m_cover, m_topBar});
    // Last, because it touches the picker, the cover and the top bar, which the build calls
    // create. No controller exists yet, so it shows the preparing layer.
    refresh();
}

QToolBar* WebViewer::buildToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("webViewerToolbar"));
    m_toolbar->setIconSize(QSize(16, 16));
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    // The items sit in a row of their own, which a host can take apart into its toolbar.
    m_toolbarItems = new QWidget(m_toolbar);
    auto* items = new QHBoxLayout(m_toolbarItems);
    items->setContentsMargins(0, 0, 0, 0);
    items->addWidget(buildViewPicker());
    items->addWidget(buildReloadButton());
    m_toolbar->addWidget(m_toolbarItems);
    return m_toolbar;
}

// The "View" picker: two segments side by side, exactly one chosen.
QWidget* WebViewer::buildViewPicker() {
    auto* picker = new QWidget(m_toolbarItems);
    m_picker = picker;
    picker->setObjectName(QStringLiteral("viewPicker"));
    picker->setAccessibleName(QStringLiteral("View"));
    picker->setToolTip(pickerToolTip);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto segment = [picker, pickerLayout](const QString& title, const QString& symbol) {
        auto* button = new QToolButton(picker);
        button->setText(title);
        button->setIcon(symbolIcon(symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolTip(pickerToolTip);
        pickerLayout->addWidget(button);
        return button;
    };
    m_reader = segment(QStringLiteral("Reader"), QStringLiteral("doc.plaintext"));
    m_original = segment(QStringLiteral("Original"), QStringLiteral("safari"));
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    group->addButton(m_reader);
    group->addButton(m_original);
    // With no resource the first test gives true and the second false, so Reader is chosen; a
    // resource in original mode gives the reverse.
    m_reader->setChecked(!m_resource || m_resource->readerMode());
    m_original->setChecked(m_resource && !m_resource->readerMode());
    // Ends in refresh(), which sets the segments from the mode in force: without a controller, a
    // click on Original changes nothing and the picker returns to the resource's mode. The timer's
    // context drops the call if the viewer is destroyed first.
    auto choose = [this](bool readerMode) {
        // On the main loop, after the click has finished.
        QTimer::singleShot(0, this, [this, readerMode] {
            if (m_controller) m_controller->setReaderMode(readerMode);
            refresh();
        });
    };
    connect(m_reader, &QToolButton::clicked, this, [choose] { choose(true); });
    connect(m_original, &QToolButton::clicked, this, [choose] { choose(false); });
    return picker;
}

QToolButton* WebViewer::buildReloadButton() {
    m_reload = new QToolButton(m_toolbarItems);
    m_reload->setObjectName(QStringLiteral("reloadButton"));
    m_reload->setText(QStringLiteral("Reload"));
    m_reload->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    m_reload->setToolTip(QStringLiteral("Reload"));
    connect(m_reload, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->reload();
    });
    return m_reload;
}

// The viewer area: the web view (added when ready) and the cover share one cell, the cover on top; the
// top bar lies over both.
QWidget* WebViewer::buildViewerArea() {
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("webViewerArea"));
    paintTextBackground(m_area);
    auto* grid = new QGridLayout(m_area);
    grid->setContentsMargins(0, 0, 0, 0);

    m_cover = new QStackedWidget(m_area);
    m_cover->setObjectName(QStringLiteral("webViewerCover"));
    paintTextBackground(m_cover);
    m_blankLayer = new QWidget(m_cover);
    paintTextBackground(m_blankLayer);
    m_cover->addWidget(m_blankLayer);
    m_cover->addWidget(buildPreparingLayer());
    m_cover->addWidget(buildFailureLayer());
    grid->addWidget(m_cover, 0, 0);

    // Belongs to no layout, so placeTopBar() must set its geometry whenever the width changes. The
    // range 0 to 0 makes it a busy indicator without a percentage.
    m_topBar = new QProgressBar(m_area);
    m_topBar->setObjectName(QStringLiteral("topProgressBar"));
    m_topBar->setRange(0, 0);
    m_topBar->setTextVisible(false);
    m_topBar->setFixedHeight(kTopBarHeight);
    m_topBar->hide();
    return m_area;
}

QWidget* WebViewer::buildPreparingLayer() {
    m_preparingLayer = new QWidget(m_cover);
    m_preparingLayer->setObjectName(QStringLiteral("preparingLayer"));
    paintTextBackground(m_preparingLayer);
    auto* preparing = new QVBoxLayout(m_preparingLayer);
    preparing->setSpacing(12);
    preparing->addStretch();
    auto* spinner = new QProgressBar(m_preparingLayer);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    preparing->addWidget(spinner, 0, Qt::AlignHCenter);
    QLabel* preparingLabel = plainLabel(preparingText, m_preparingLayer);
    QFont callout = preparingLabel->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    preparingLabel->setFont(callout);
    QPalette muted = preparingLabel->palette();
    muted.setColor(QPalette::WindowText, secondaryColor(muted));
    preparingLabel->setPalette(muted);
    preparing->addWidget(preparingLabel, 0, Qt::AlignHCenter);
    preparing->addStretch();
    return m_preparingLayer;
}

QWidget* WebViewer::buildFailureLayer() {
    auto* layer = new LoadFailureLayer(failureTitle, secondaryColor(m_cover->palette()), m_cover);
    paintTextBackground(layer);
    // The layer makes its own label and button; refresh() writes the failure through the label,
    // and the button starts a fresh load() where the toolbar's button calls reload().
    m_failureLayer = layer;
    m_failureText = layer->textLabel();
    m_tryAgain = layer->tryAgainButton();
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->load();
    });
    return layer;
}

// The controller goes while this object's overrides still exist: from the base destructor a
// virtual call would no longer reach releaseController(). Taken items may belong to another parent
// by now, so they are deleted by hand; a QPointer is null for one already destroyed.
WebViewer::~WebViewer() {
    dropController();
    for (const QPointer<QWidget>& item : std::as_const(m_takenItems))
        delete item.data();
}

QList<QWidget*> WebViewer::takeToolbarItems() {
    return handOverToolbarItems(m_toolbar, m_toolbarItems, {m_picker, m_reload}, m_takenItems);
}

QWidget* WebViewer::shownLayer() const {
    return m_cover->isVisible() ? m_cover->currentWidget() : nullptr;
}

void WebViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTopBar();
}

// m_controller is set and its signals are connected before attach(), so changes during the attach
// already reach refresh(). controllerCreated comes before the attach to let a listener adjust the
// controller first. Without a parent the viewer itself is the capture area.
StudyWebView* WebViewer::startController() {
    m_controller = new WebController(this);
    m_controller->setCaptureArea(parentWidget() ? parentWidget() : this);
    for (auto signal : {&WebController::isLoadingChanged, &WebController::contentVisibleChanged,
                        &WebController::readerModeChanged, &WebController::failureChanged})
        connect(m_controller, signal, this, &WebViewer::refresh);
    Q_EMIT controllerCreated(m_controller);
    m_controller->attach(m_resource, m_bridge);
    return m_controller->webView();
}

// The member is cleared before detach(), so a signal sent meanwhile makes refresh() see no
// controller rather than one half taken down. The controller is returned undeleted, or null if
// there was none.
QObject* WebViewer::releaseController() {
    WebController* controller = m_controller;
    m_controller = nullptr;
    if (controller) controller->detach();
    return controller;
}

// A failure wins over everything, even a visible page. Otherwise loading without visible content
// shows the preparing layer, neither loading nor visible shows the blank one, and visible content
// hides the cover. Content counts as visible only once isReady() is true as well.
void WebViewer::refresh() {
    const WebController* c = m_controller;
    const bool loading = c ? c->isLoading() : true;
    const bool visible = c && isReady() && c->contentVisible();
    const std::optional<QString> failure = c ? c->failure() : std::nullopt;
    if (failure) {
        m_failureText->setText(*failure);
        m_cover->setCurrentWidget(m_failureLayer);
        m_cover->show();
    } else if (loading && !visible) {
        m_cover->setCurrentWidget(m_preparingLayer);
        m_cover->show();
    } else if (!visible) {
        m_cover->setCurrentWidget(m_blankLayer);
        m_cover->show();
    } else {
        m_cover->hide();
    }
    m_topBar->setVisible(!failure && loading && visible);
    // A web view added to the area later is stacked above its older siblings, so the bar is raised
    // again.
    if (m_topBar->isVisible()) m_topBar->raise();
    const bool readerMode = c ? c->readerMode() : (!m_resource || m_resource->readerMode());
    // Both calls are needed: an exclusive group refuses to uncheck its checked button, so for
    // original mode the second call moves the choice. setChecked() does not emit clicked, so no
    // new mode change starts here.
    m_reader->setChecked(readerMode);
    m_original->setChecked(!readerMode);
    placeTopBar();
}

void WebViewer::placeTopBar() {
    m_topBar->setGeometry(0, 0, m_area->width(), kTopBarHeight);
}
