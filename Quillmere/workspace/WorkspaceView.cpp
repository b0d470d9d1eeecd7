/*
 * Lays out the study screen: a toolbar above a splitter that holds the viewer column and the Study
 * Panel, with floating overlays over the viewer. The refresh methods pull state from AppState,
 * FocusEngine, Preferences and the bridge; the constructor runs them once and followState() ties
 * them to change signals. Buttons therefore change the shared state, not the widgets, and the
 * screen follows. The overlays lie outside the layouts, so layoutOverlays() places them again
 * whenever the viewer area or their own content changes size. The toolbar must be built before the
 * splitter, because the viewer's items move into it.
 */
#include "workspace/WorkspaceView.h"
#include "app/Shortcuts.h"
#include "workspace/SnipOverlay.h"

#include "app/AppState.h"
#include "app/FloatingPanelEffect.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "app/PanelTransition.h"
#include "app/Preferences.h"
#include "app/ToolbarContribution.h"
#include "focus/FocusButton.h"
#include "focus/FocusEngine.h"
#include "model/Models.h"
#include "notes/StudyPanel.h"
#include "workspace/ElidedLabel.h"
#include "workspace/GoalStrip.h"
#include "workspace/SelectionBar.h"
#include "workspace/TranslationCard.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One factory for all workspaces. The function is empty until setViewerFactory() fills it, and
// buildSplitter() tests for that.
WorkspaceView::ViewerFactory& factory() {
    static WorkspaceView::ViewerFactory f;
    return f;
}

QWidget* unavailableViewer(Resource* resource, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The text includes the resource's URL, which must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(QStringLiteral("This kind of resource can’t be shown yet.\n\n") +
                   (resource && resource->urlString() ? *resource->urlString() : QString()));
    return label;
}

// The snip overlay over the viewer area while the bridge is snipping.
QWidget* makeSnipOverlay(ViewerBridge* bridge, QWidget* parent) {
    return new SnipOverlay(bridge, parent);
}

} // namespace

// Affects workspaces built afterwards; those that exist keep the viewer they have.
void WorkspaceView::setViewerFactory(ViewerFactory f) {
    factory() = std::move(f);
}

// An empty result makes refreshToolbar() hide the subtitle label. Otherwise the kind comes first
// and the progress after the dot, as in "PDF · " followed by percentText().
QString WorkspaceView::subtitleFor(const Resource* resource, bool compact) {
    if (compact || !resource) return {};
    QString kind;
    if (resource->kindRaw() == QLatin1String("pdf"))
        kind = QStringLiteral("PDF");
    else if (resource->kindRaw() == QLatin1String("youtube"))
        kind = QStringLiteral("YouTube");
    else {
        const auto url = resource->sourceURL();
        QString host = url ? url->host(QUrl::FullyEncoded) : QString();
        if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
        kind = host.isEmpty() ? QStringLiteral("Web") : host;
    }
    return kind + QStringLiteral(" · ") + percentText(resource->progress());
}

WorkspaceView::WorkspaceView(Resource* resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
    setObjectName(QStringLiteral("workspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar(resource));
    layout->addWidget(buildSplitter(resource), 1);

    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &WorkspaceView::escape);
    // Signals report only later changes, so the refresh calls that follow pick up a session,
    // selection or translation that is already there.
    followState(resource);
    refreshToolbar();
    refreshGoal();
    refreshPanel();
    // Set by hand because refreshPanel() returns early, leaving the flag alone, when the panel
    // already has the wanted state. The splitter's next resize then applies the width.
    m_panelWidthPending = Preferences::shared().studyPanelOpen();
    refreshOverlays();
    refreshTranslation();
}

// Back to the Library, the title and subtitle, the viewer's own items, Snip, the focus button and the
// Study Panel toggle.
QToolBar* WorkspaceView::buildToolbar(Resource* resource) {
    m_toolbar = new QToolBar(this);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    buildLibraryButton();

    // Title and subtitle give way to the buttons: they shrink, elided in the middle, to any width.
    m_toolbar->addWidget(buildTitles());
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    // The viewer's own items (search, contents, reading menu; Reader/Original and Reload).
    m_viewerItems = new QWidget(m_toolbar);
    m_viewerItems->setObjectName(QStringLiteral("viewerToolbarItems"));
    auto* itemsLayout = new QHBoxLayout(m_viewerItems);
    itemsLayout->setContentsMargins(0, 0, 6, 0);
    itemsLayout->setSpacing(4);
    m_viewerItemsAction = m_toolbar->addWidget(m_viewerItems);

    buildToolbarButtons(resource);
    return m_toolbar;
}

void WorkspaceView::buildLibraryButton() {
    m_library = new QToolButton(m_toolbar);
    m_library->setObjectName(QStringLiteral("libraryButton"));
    m_library->setText(QStringLiteral("Library"));
    m_library->setIcon(symbolIcon(QStringLiteral("chevron.left")));
    m_library->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QKeySequence back(Shortcuts::backToLibrary);
    m_library->setToolTip(
        QStringLiteral("Back to Library (%1)").arg(back.toString(QKeySequence::NativeText)));
    connect(m_library, &QToolButton::clicked, this, [] { AppState::shared().backToLibrary(); });
    auto* backShortcut = new QShortcut(back, this);
    // A locked focus session hides the button's action in refreshToolbar(), and testing that
    // action here blocks the keys as well. Without the test the shortcut would still lead out of a
    // locked session.
    connect(backShortcut, &QShortcut::activated, this, [this] {
        if (m_libraryAction->isVisible() && isVisible()) AppState::shared().backToLibrary();
    });
    // A toolbar shows and hides its widgets through their actions.
    m_libraryAction = m_toolbar->addWidget(m_library);
}

QWidget* WorkspaceView::buildTitles() {
    auto* titles = new QWidget(m_toolbar);
    titles->setObjectName(QStringLiteral("workspaceTitles"));
    titles->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* titleLayout = new QVBoxLayout(titles);
    titleLayout->setContentsMargins(10, 0, 10, 0);
    titleLayout->setSpacing(0);
    // This stretch and the one at the end keep the lines centred in height, also when the subtitle
    // is hidden and the title stands alone.
    titleLayout->addStretch();
    m_title = new ElidedLabel(Qt::ElideMiddle, titles);
    m_title->setObjectName(QStringLiteral("workspaceTitle"));
    QFont tf = m_title->font();
    tf.setBold(true);
    m_title->setFont(tf);
    m_subtitle = new ElidedLabel(Qt::ElideMiddle, titles);
    m_subtitle->setObjectName(QStringLiteral("workspaceSubtitle"));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    titleLayout->addWidget(m_title);
    titleLayout->addWidget(m_subtitle);
    titleLayout->addStretch();
    return titles;
}

void WorkspaceView::buildToolbarButtons(Resource* resource) {
    m_snip = new QToolButton(m_toolbar);
    m_snip->setObjectName(QStringLiteral("snipButton"));
    m_snip->setText(QStringLiteral("Snip"));
    m_snip->setIcon(symbolIcon(QStringLiteral("camera.viewfinder")));
    m_snip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QString snipKeys = Shortcuts::text(Shortcuts::snipIntoNotes);
    m_snip->setToolTip(resource && resource->kindRaw() == QLatin1String("youtube")
                           ? QStringLiteral("Capture the current frame into notes (%1)").arg(snipKeys)
                           : QStringLiteral("Crop a region into notes (%1)").arg(snipKeys));
    // The overlay is not made here; refreshOverlays() makes it when the bridge reports that it is
    // snipping.
    connect(m_snip, &QToolButton::clicked, this, [] { AppState::shared().startSnip(); });
    m_snipAction = m_toolbar->addWidget(m_snip);
    m_focus = new FocusButton(resource, m_toolbar);
    m_toolbar->addWidget(m_focus);
    m_panelToggle = new QToolButton(m_toolbar);
    m_panelToggle->setObjectName(QStringLiteral("studyPanelToggle"));
    m_panelToggle->setText(QStringLiteral("Study Panel"));
    m_panelToggle->setIcon(symbolIcon(QStringLiteral("sidebar.right")));
    m_panelToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_panelToggle->setToolTip(
        QStringLiteral("Toggle Study Panel (%1)").arg(Shortcuts::text(Shortcuts::toggleStudyPanel)));
    // Only the preference is flipped; the panel follows through studyPanelOpenChanged.
    connect(m_panelToggle, &QToolButton::clicked, this,
            [] { Preferences::shared().setStudyPanelOpen(!Preferences::shared().studyPanelOpen()); });
    m_toolbar->addWidget(m_panelToggle);
}

// The viewer column (goal strip, viewer, selection bar over it) beside the Study Panel.
QSplitter* WorkspaceView::buildSplitter(Resource* resource) {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    // Lets eventFilter() see the splitter's first real width, which applyPanelWidth() waits for.
    m_splitter->installEventFilter(this);
    auto* column = new QWidget(m_splitter);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_goal = new GoalStrip(column);
    columnLayout->addWidget(m_goal);
    m_viewerArea = new QWidget(column);
    m_viewerArea->setObjectName(QStringLiteral("viewerArea"));
    m_viewerArea->installEventFilter(this);
    columnLayout->addWidget(m_viewerArea, 1);
    auto* areaLayout = new QVBoxLayout(m_viewerArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    ViewerBridge* bridge = AppState::shared().bridge();
    // A missing factory and a factory that returns null both end in the placeholder label, so the
    // viewer is set from here on.
    m_viewer = factory() ? factory()(resource, bridge, false, m_viewerArea) : nullptr;
    if (!m_viewer) m_viewer = unavailableViewer(resource, m_viewerArea);
    areaLayout->addWidget(m_viewer);

    takeViewerToolbarItems();

    // A child of the viewer area but not in its layout, so it floats over the viewer. It stays
    // hidden until refreshOverlays() finds a selection.
    m_selectionBar = new SelectionBar(bridge, m_viewerArea);
    m_selectionBar->hide();
    m_selectionBar->installEventFilter(this);
    m_selectionBarTransition =
        new PanelTransition(m_selectionBar, PanelTransition::Edge::Bottom, PanelTransition::panelSpring,
                            new FloatingPanelEffect(FloatingPanelEffect::panelShadow));

    m_panel = new StudyPanel(resource, m_splitter);
    m_panel->setMinimumWidth(panelMinWidth);
    m_panel->setMaximumWidth(panelMaxWidth);
    // The column must be index 0 and the panel index 1: the stretch factors and the sizes in
    // applyPanelWidth() go by position. With factors 1 and 0, extra window width goes to the
    // viewer.
    m_splitter->addWidget(column);
    m_splitter->addWidget(m_panel);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    return m_splitter;
}

// Overlays follow the selection and snipping, the toolbar and goal the focus session and the
// resource, the panel its preference, the card the translation.
void WorkspaceView::followState(Resource* resource) {
    ViewerBridge* bridge = AppState::shared().bridge();
    if (bridge) {
        connect(bridge, &ViewerBridge::selectedTextChanged, this, &WorkspaceView::refreshOverlays);
        connect(bridge, &ViewerBridge::isSnippingChanged, this, &WorkspaceView::refreshOverlays);
    }
    connect(&Preferences::shared(), &Preferences::studyPanelOpenChanged, this, &WorkspaceView::refreshPanel);
    // A session change can alter both the lock, which hides the Library button, and the goal.
    connect(&FocusEngine::shared(), &FocusEngine::sessionChanged, this, [this] {
        refreshToolbar();
        refreshGoal();
    });
    if (resource) {
        // Only these four fields feed the toolbar: the title its first line and the window title,
        // the other three the subtitle.
        connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Title || field == Resource::Progress || field == Resource::KindRaw ||
                field == Resource::UrlString)
                refreshToolbar();
        });
    }
    connect(&AppState::shared(), &AppState::translationChanged, this, &WorkspaceView::refreshTranslation);
}

// The viewer goes first, while this view is whole: it saves its position as it leaves, and the resource's
// change notification reaches this view.
WorkspaceView::~WorkspaceView() {
    // Deleting a child also takes it out of its parent, so the QWidget destructor does not delete
    // it again.
    delete m_viewer;
}

QString WorkspaceView::subtitle() const {
    return m_subtitle->text();
}

// Moves the viewer's items into this toolbar; a viewer that contributes none leaves the container
// hidden. Buttons with both text and icon are remembered so that refreshToolbar() can reduce them
// to icons in a narrow window. From WebViewer these are Reader and Original, while Reload keeps
// its own style.
void WorkspaceView::takeViewerToolbarItems() {
    auto* contribution = qobject_cast<ToolbarContribution*>(m_viewer);
    const QList<QWidget*> items = contribution ? contribution->takeToolbarItems() : QList<QWidget*>();
    for (QWidget* item : items) {
        QList<QToolButton*> buttons = item->findChildren<QToolButton*>();
        // findChildren() leaves out the item itself, which may be a button too, as Reload is.
        if (auto* button = qobject_cast<QToolButton*>(item)) buttons.append(button);
        for (QToolButton* button : buttons) {
            button->setIconSize(m_toolbar->iconSize());
            if (button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !button->icon().isNull())
                m_labelledViewerButtons.append(button);
        }
        m_viewerItems->layout()->addWidget(item);
        // Changing a widget's parent hides it, so it is shown again.
        item->show();
    }
    m_viewerItemsAction->setVisible(!items.isEmpty());
    // Find and zoom act from anywhere in the Workspace: the notes, the toolbar, the overlays.
    if (contribution) addActions(contribution->hostShortcuts());
}

QList<QWidget*> WorkspaceView::viewerToolbarItems() const {
    QList<QWidget*> items;
    QLayout* layout = m_viewerItems->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* w = layout->itemAt(i)->widget()) items.append(w);
    }
    return items;
}

void WorkspaceView::refreshToolbar() {
    const bool locked = FocusEngine::shared().isLocked();
    m_libraryAction->setVisible(!locked);
    m_title->setText(m_resource ? m_resource->title() : QString());
    m_subtitle->setText(subtitleFor(m_resource, m_compact));
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    m_snipAction->setVisible(!m_compact);
    // A narrow window keeps every button on the bar: the Library and Study Panel buttons show their
    // symbols alone (their titles stay as tooltips and accessible names).
    const auto style = m_compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    m_library->setToolButtonStyle(style);
    m_panelToggle->setToolButtonStyle(style);
    for (QToolButton* button : m_labelledViewerButtons) {
        if (button) button->setToolButtonStyle(style);
    }
    // A workspace that is its own top-level window does not change its title here.
    if (m_resource && window() && window() != this) window()->setWindowTitle(m_resource->title());
}

// No session and an empty goal both hide the strip. Its text is set only when it is shown, as
// session may be null otherwise.
void WorkspaceView::refreshGoal() {
    FocusSession* session = FocusEngine::shared().session();
    const bool show = session && !session->goal().isEmpty();
    m_goal->setVisible(show);
    if (show) m_goal->setGoal(session->goal());
}

void WorkspaceView::refreshPanel() {
    const bool open = Preferences::shared().studyPanelOpen();
    // isVisibleTo() ignores whether the workspace itself is on screen, so the comparison also
    // works before the window appears. Returning here keeps a width the user has dragged, since
    // the pending flag is not set again.
    if (m_panel->isVisibleTo(this) == open && !m_panel->isHidden() == open) return;
    m_panel->setVisible(open);
    // The column opens at its ideal width once the splitter has its real width.
    m_panelWidthPending = open;
    // A splitter not yet on screen has no final width; eventFilter() then applies the panel's
    // width on a later resize.
    if (open && m_splitter->isVisible()) applyPanelWidth();
}

// Acts once for each opening: the flag is cleared, so later window resizes keep the width the user
// has chosen. The column gets what the panel leaves, or 0 when the splitter is narrower than
// panelIdealWidth.
void WorkspaceView::applyPanelWidth() {
    const int total = m_splitter->width();
    if (!m_panelWidthPending || total <= 0) return;
    m_panelWidthPending = false;
    m_splitter->setSizes({std::max(0, total - panelIdealWidth), panelIdealWidth});
}

// Snipping sends the selection bar away even if the text stays selected, and it returns when
// snipping ends. Without a bridge both overlays are absent.
void WorkspaceView::refreshOverlays() {
    ViewerBridge* bridge = AppState::shared().bridge();
    const bool snipping = bridge && bridge->isSnipping();
    if (bridge && bridge->hasSelection() && !snipping)
        m_selectionBarTransition->enter(selectionBarPlace());
    else
        m_selectionBarTransition->leave();
    if (snipping && !m_snipOverlay) {
        m_snipOverlay = makeSnipOverlay(bridge, m_viewerArea);
        if (m_snipOverlay) m_snipOverlay->show();
    } else if (!snipping && m_snipOverlay) {
        // Snip mode can end inside the overlay's own mouse or button handler, so it is destroyed
        // later, from the event loop. Clearing the pointer now lets the next snip make a new one.
        m_snipOverlay->deleteLater();
        m_snipOverlay = nullptr;
    }
    layoutOverlays();
}

TranslationCard* WorkspaceView::translationCard() const {
    return m_translationCard;
}

// Compares the card's request id with the current one. A repeated signal for the same id keeps the
// card; a new id removes the old card and makes another in the same call; no request only removes
// it.
void WorkspaceView::refreshTranslation() {
    const auto request = AppState::shared().translation();
    // Each request gets a card of its own, with fresh state; the old one leaves as the new one enters.
    if (m_translationCard && (!request || m_translationCard->requestID() != request->id)) {
        // The viewer area may destroy the card before its leaving animation ends; the QPointer is
        // then null and the callback does nothing.
        QPointer<TranslationCard> leaving = m_translationCard;
        m_translationCard->removeEventFilter(this);
        m_translationCardTransition->leave([leaving] {
            if (leaving) leaving->deleteLater();
        });
        m_translationCard = nullptr;
        m_translationCardTransition = nullptr;
    }
    if (request && !m_translationCard) {
        // Closing the card only clears the request; this method then takes the card away when
        // translationChanged arrives.
        m_translationCard = new TranslationCard(
            *request, [] { AppState::shared().clearTranslation(); }, m_viewerArea);
        m_translationCard->installEventFilter(this);
        m_translationCardTransition =
            new PanelTransition(m_translationCard, PanelTransition::Edge::Top, PanelTransition::panelSpring,
                                new FloatingPanelEffect(FloatingPanelEffect::panelShadow));
        m_translationCard->adjustSize();
        m_translationCardTransition->enter(translationCardPlace());
    }
    layoutOverlays();
}

QRect WorkspaceView::selectionBarPlace() const {
    const QRect area = m_viewerArea->rect();
    const QSize s = m_selectionBar->sizeHint();
    // Centred, selectionBarBottom above the lower edge: a 300 by 40 bar in an 800 by 600 area gets
    // x = 250 and y = 560 - selectionBarBottom.
    return QRect((area.width() - s.width()) / 2, area.height() - selectionBarBottom - s.height(), s.width(),
                 s.height());
}

QRect WorkspaceView::translationCardPlace() const {
    const QRect area = m_viewerArea->rect();
    const int width = TranslationCard::cardWidth;
    // heightForWidth() is not positive for a widget whose height does not depend on its width, and
    // the size hint serves then. The result is cut to the area less both margins, and is 0 rather
    // than negative in a very low area. Needs a card to exist.
    const int wanted = m_translationCard->heightForWidth(width) > 0 ? m_translationCard->heightForWidth(width)
                                                                    : m_translationCard->sizeHint().height();
    const int height = std::min(wanted, std::max(0, area.height() - 2 * translationCardMargin));
    return QRect(area.width() - translationCardMargin - width, translationCardMargin, width, height);
}

// Back to front: the selection bar, the snip overlay, the translation card.
void WorkspaceView::layoutOverlays() {
    // enter() also moves a bar that is already shown. The test keeps a resize from bringing back
    // one that has left. Each raise() puts its widget on top, so the order of the three blocks is
    // the stacking order.
    if (m_selectionBarTransition->isShown()) {
        m_selectionBarTransition->enter(selectionBarPlace());
        m_selectionBar->raise();
    }
    if (m_snipOverlay) {
        m_snipOverlay->setGeometry(m_viewerArea->rect());
        m_snipOverlay->raise();
    }
    if (m_translationCard) {
        m_translationCardTransition->enter(translationCardPlace());
        m_translationCard->raise();
    }
}

// One press undoes one thing: with a snip under way and a card open, the first Esc ends the snip
// and the second closes the card.
void WorkspaceView::escape() {
    ViewerBridge* bridge = AppState::shared().bridge();
    if (bridge && bridge->isSnipping()) {
        bridge->setIsSnipping(false);
        return;
    }
    if (AppState::shared().translation()) AppState::shared().clearTranslation();
}

bool WorkspaceView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewerArea && event->type() == QEvent::Resize) layoutOverlays();
    // The card grows when its translation arrives; the bar changes with what the viewer can do.
    if ((watched == m_translationCard || watched == m_selectionBar) && event->type() == QEvent::LayoutRequest)
        layoutOverlays();
    // This may run on every resize, but applyPanelWidth() does nothing unless an opening is
    // pending.
    if (watched == m_splitter && event->type() == QEvent::Resize) applyPanelWidth();
    return QWidget::eventFilter(watched, event);
}

void WorkspaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyCompactRule(false);
}

// Works only when the width crosses the limit, on the first call or when forced. A width equal to
// compactWidth is not compact. Because of the early return, a panel reopened in a narrow window is
// not closed again by each further resize.
void WorkspaceView::applyCompactRule(bool force) {
    const bool compact = width() < compactWidth;
    if (m_compactEvaluated && !force && compact == m_compact) return;
    m_compactEvaluated = true;
    m_compact = compact;
    // Closes the panel on entering the compact form; widening the window does not reopen it.
    if (compact) Preferences::shared().setStudyPanelOpen(false);
    // A viewer with a compact form of its own (the video player's bar) follows the rule.
    if (m_viewer && m_viewer->metaObject()->indexOfProperty("compact") >= 0)
        m_viewer->setProperty("compact", compact);
    // Must follow the change of m_compact, which decides the subtitle, the Snip button and the
    // button styles.
    refreshToolbar();
    refreshPanel();
}
