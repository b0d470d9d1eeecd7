/*
 * Builds the widgets of a PDF screen once and wires them to a controller that can be replaced. The
 * action, button and signal handlers read m_controller when they run, so they follow a replacement
 * without being reconnected. Being shown attaches the controller, being hidden detaches it, and a
 * detached one is discarded at the next show. Controller signals lead to refresh(), which pulls
 * the whole state again instead of tracking single changes. m_query belongs to the screen and
 * outlives a controller, while search results are read from the current one.
 */
#include "viewers/pdf/PDFViewer.h"

#include "app/ViewerBridge.h"
#include "model/Models.h"
#include "viewers/pdf/PDFScreenParts.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What the failure view says about why the document cannot be shown.
QString failureDescription(PDFController::Failure failure) {
    // refresh() asks for this text even when nothing has failed, so none needs an answer too and
    // shares the one for missing. There is no default label, so a compiler that checks enum
    // switches can point out a newly added failure.
    switch (failure) {
    case PDFController::Failure::protected_:
        return QStringLiteral("This PDF is protected with a password.");
    case PDFController::Failure::damaged:
        return QStringLiteral("The file is damaged or is not a PDF.");
    case PDFController::Failure::none:
    case PDFController::Failure::missing:
        break;
    }
    return QStringLiteral("The file is missing from the library.");
}

} // namespace

// ---- The screen ----

PDFViewer::PDFViewer(Resource* resource, ViewerBridge* bridge, QWidget* parent)
    : QWidget(parent), m_resource(resource), m_bridge(bridge) {
    // The controller comes last because makeController() ends in refresh(), which uses the stack,
    // failure label, capsule and theme actions. The popover must exist as well before the outline
    // signal is connected to it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeToolbar());
    layout->addWidget(makeDocumentArea(), 1);
    makeFindShortcut();
    makeOutlinePopover();
    makeController();
}

QToolBar* PDFViewer::makeToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setIconSize(QSize(18, 18));
    auto* spacer = new QWidget(m_toolbar);
    // The expanding spacer takes the spare width and pushes the items to the far end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    // The items sit in a row of their own, which a host can take apart into its toolbar.
    m_toolbarItems = new QWidget(m_toolbar);
    auto* items = new QHBoxLayout(m_toolbarItems);
    items->setContentsMargins(0, 0, 0, 0);
    items->addWidget(makeOutlineButton());
    items->addWidget(makeReadingMenu());
    items->addWidget(makeSearchField());
    m_toolbar->addWidget(m_toolbarItems);
    return m_toolbar;
}

QToolButton* PDFViewer::makeOutlineButton() {
    m_outlineButton = new QToolButton(m_toolbarItems);
    m_outlineButton->setText(QStringLiteral("Table of Contents"));
    m_outlineButton->setToolTip(QStringLiteral("Table of Contents"));
    m_outlineButton->setIcon(
        pdfScreenIcon(QStringLiteral("list.bullet.indent"), QStringLiteral("view-list-symbolic")));
    m_outlineButton->setAutoRaise(true);
    connect(m_outlineButton, &QToolButton::clicked, this, [this] { setShowOutline(!m_showOutline); });
    return m_outlineButton;
}

QToolButton* PDFViewer::makeReadingMenu() {
    m_readingButton = new QToolButton(m_toolbarItems);
    m_readingButton->setText(QStringLiteral("Reading Theme"));
    m_readingButton->setToolTip(QStringLiteral("Reading theme and zoom"));
    m_readingButton->setIcon(
        pdfScreenIcon(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("night-light-symbolic")));
    m_readingButton->setAutoRaise(true);
    m_readingButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_readingButton);
    menu->setTitle(QStringLiteral("Reading Theme"));
    menu->addSection(QStringLiteral("Reading Theme"));
    m_themes = new QActionGroup(this);
    m_themes->setExclusive(true);
    for (PDFTheme theme : allPDFThemes()) {
        QAction* a = menu->addAction(label(theme));
        a->setCheckable(true);
        // themeAction() finds the action again by this raw value, so it must differ for each
        // theme.
        a->setData(rawValue(theme));
        m_themes->addAction(a);
        // triggered comes from the reader's choice and not from setChecked(), so the tick that
        // refresh() sets does not call setTheme() again.
        connect(a, &QAction::triggered, this, [this, theme] {
            if (m_controller) m_controller->setTheme(theme);
        });
    }
    menu->addSeparator();
    addZoomActions(menu);
    m_readingButton->setMenu(menu);
    return m_readingButton;
}

void PDFViewer::addZoomActions(QMenu* menu) {
    m_zoomIn = menu->addAction(QStringLiteral("Zoom In"));
    // Ctrl+= is added because on many keyboards the plus sign needs Shift, and the unshifted key
    // should zoom as well.
    m_zoomIn->setShortcuts({QKeySequence(QKeySequence::ZoomIn), QKeySequence(QStringLiteral("Ctrl+="))});
    m_zoomOut = menu->addAction(QStringLiteral("Zoom Out"));
    m_zoomOut->setShortcut(QKeySequence(QKeySequence::ZoomOut));
    m_fitWidth = menu->addAction(QStringLiteral("Fit Width"));
    m_fitWidth->setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));
    for (QAction* a : {m_zoomIn, m_zoomOut, m_fitWidth}) {
        // This context limits a shortcut to the widgets holding the action and their children.
        // Without addAction() on the screen, the action would belong to the menu alone.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a); // the shortcuts work anywhere in the screen, menu closed
    }
    connect(m_zoomIn, &QAction::triggered, this, [this] {
        if (m_controller && m_controller->pdfView()) m_controller->pdfView()->zoomIn();
    });
    connect(m_zoomOut, &QAction::triggered, this, [this] {
        if (m_controller && m_controller->pdfView()) m_controller->pdfView()->zoomOut();
    });
    connect(m_fitWidth, &QAction::triggered, this, [this] {
        if (m_controller && m_controller->pdfView()) m_controller->pdfView()->setAutoScales(true);
    });
}

QLineEdit* PDFViewer::makeSearchField() {
    m_search = new QLineEdit(m_toolbarItems);
    m_search->setPlaceholderText(QStringLiteral("Search in document"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(100);
    m_search->setMaximumWidth(260);
    // eventFilter() needs the field's focus events to learn how the keyboard got there.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::returnPressed, this, &PDFViewer::submitSearch);
    connect(m_search, &QLineEdit::textChanged, this, &PDFViewer::queryChanged);
    return m_search;
}

void PDFViewer::makeFindShortcut() {
    // Ctrl+F from anywhere in the screen (or its host) puts the cursor into the search field.
    m_find = new QAction(QStringLiteral("Find"), this);
    m_find->setShortcut(QKeySequence::Find);
    m_find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_find);
    connect(m_find, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        // With the old query selected, typing replaces it at once.
        m_search->selectAll();
    });
}

QWidget* PDFViewer::makeDocumentArea() {
    // The controller's page view joins the stack, beside the failure view, when the controller is made.
    m_documentArea = new QWidget(this);
    auto* areaLayout = new QVBoxLayout(m_documentArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_documentStack = new QStackedWidget(m_documentArea);
    areaLayout->addWidget(m_documentStack);
    m_failure = unavailableView(
        QStringLiteral("Can’t open this PDF"),
        pdfScreenIcon(QStringLiteral("doc.badge.exclamationmark"), QStringLiteral("dialog-warning-symbolic")),
        QStringLiteral("The file is missing from the library."), m_documentStack);
    m_documentStack->addWidget(m_failure);
    // The reason is taken to be the last label inside the failure view. A change to the label
    // order in unavailableView() would make refresh() overwrite the wrong one, and a view without
    // labels would break last().
    m_failureText = m_failure->findChildren<QLabel*>().last();
    m_documentArea->installEventFilter(this);

    // The capsule is a child of the area but not in its layout, so it floats over the stack and
    // has to be positioned by hand in placeCapsule().
    m_capsule = new PDFStatusCapsule(m_documentArea);
    m_capsule->hide();
    connect(m_capsule->previousButton(), &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->stepMatch(-1);
    });
    connect(m_capsule->nextButton(), &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->stepMatch(1);
    });
    return m_documentArea;
}

void PDFViewer::makeOutlinePopover() {
    m_popover = new PDFOutlinePopover(this);
    connect(m_popover, &PDFOutlinePopover::activated, this, [this](const PDFController::OutlineItem& item) {
        if (m_controller) m_controller->goToOutlineItem(item);
        setShowOutline(false);
    });
    // The popover can also close by itself; clearing the flag here keeps the outline button's next
    // click an opening one.
    connect(m_popover, &PDFOutlinePopover::closed, this, [this] { m_showOutline = false; });
}

PDFViewer::~PDFViewer() {
    // The controller goes first, while the widgets its signals reach through refresh() still
    // exist.
    dropController();
    // Items handed to a host may have been destroyed with it. Their QPointer is then null, and
    // deleting null does nothing.
    for (const QPointer<QWidget>& item : std::as_const(m_takenItems))
        delete item.data();
}

QList<QWidget*> PDFViewer::takeToolbarItems() {
    return handOverToolbarItems(m_toolbar, m_toolbarItems, {m_outlineButton, m_readingButton, m_search},
                                m_takenItems);
}

QList<QAction*> PDFViewer::hostShortcuts() const {
    return {m_find, m_zoomIn, m_zoomOut, m_fitWidth};
}

QAction* PDFViewer::themeAction(PDFTheme theme) const {
    for (QAction* a : m_themes->actions()) {
        if (a->data().toString() == rawValue(theme)) return a;
    }
    return nullptr;
}

void PDFViewer::makeController() {
    dropController();
    m_controller = new PDFController(this);
    // The host's viewer area, in which capture rectangles arrive.
    m_controller->setViewerArea(parentWidget() ? parentWidget() : this);
    StudyPDFView* view = m_controller->pdfView();
    m_documentStack->addWidget(view);
    m_documentStack->setCurrentWidget(view);
    // The signals in this list must share one signature, since the loop deduces a single member
    // pointer type from them.
    for (auto signal :
         {&PDFController::failedChanged, &PDFController::pageIndexChanged, &PDFController::pageCountChanged,
          &PDFController::searchResultsChanged, &PDFController::searchIndexChanged,
          &PDFController::noMatchesChanged, &PDFController::themeChanged, &PDFController::searchingChanged})
        connect(m_controller, signal, this, &PDFViewer::refresh);
    // The outline's rows are made when the popover opens (a manual's outline has thousands), and again
    // when the outline arrives while it is open.
    // A document that opens (its pages counted) hands the keyboard to the page.
    connect(m_controller, &PDFController::pageCountChanged, this, [this] {
        // Connected after refresh(), so for this signal the stack has already switched to the page
        // view when focus moves there. A count of 0 or a hidden screen leaves the keyboard alone.
        if (m_controller && m_controller->pageCount() > 0 && isVisible()) takeKeyboard();
    });
    connect(m_controller, &PDFController::outlineChanged, this, [this] {
        if (m_popover->isVisible() && m_controller) m_popover->setItems(m_controller->outline());
    });
    refresh();
}

void PDFViewer::dropController() {
    if (!m_controller) return;
    // After a hide this is a second detach() on the same controller, so detach() has to tolerate
    // being repeated.
    m_controller->detach();
    delete m_controller; // takes its view with it
    m_controller = nullptr;
}

void PDFViewer::refresh() {
    if (!m_controller) return;
    if (m_controller->failed())
        m_documentStack->setCurrentWidget(m_failure);
    else if (m_controller->pdfView())
        m_documentStack->setCurrentWidget(m_controller->pdfView());
    if (QAction* a = themeAction(m_controller->theme())) a->setChecked(true);
    // The capsule's content must be updated before placeCapsule(), which reads its size hint.
    m_capsule->refresh(m_controller, m_query);
    m_failureText->setText(failureDescription(m_controller->failure()));
    placeCapsule();
}

void PDFViewer::placeCapsule() {
    const QSize s = m_capsule->sizeHint();
    m_capsule->resize(s);
    // Centred, 12 pixels above the bottom edge: in an 800 by 600 area, a 200 by 32 capsule lands
    // at x = 300, y = 556.
    m_capsule->move((m_documentArea->width() - s.width()) / 2, m_documentArea->height() - s.height() - 12);
    m_capsule->raise();
}

bool PDFViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_documentArea && event->type() == QEvent::Resize) placeCapsule();
    if (watched == m_search && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Each arrival of focus decides this anew. Mouse, shortcut and Tab count as the reader's
        // choice; other reasons, such as focus set by code, do not.
        m_searchChosen = reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason ||
                         reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    }
    // The events are only observed here; the base result lets them continue to their widget.
    return QWidget::eventFilter(watched, event);
}

void PDFViewer::setShowOutline(bool show) {
    m_showOutline = show;
    if (show) {
        // Rows are filled in on each opening, before the popover is shown; without a controller
        // the list is empty.
        m_popover->setItems(m_controller ? m_controller->outline() : QList<PDFController::OutlineItem>());
        // Half the button's width minus half the popover's centres it below the button. For a
        // button 30 wide and a popover 320 wide the offset would be 15 - 160 = -145.
        m_popover->move(m_outlineButton->mapToGlobal(
            QPoint(m_outlineButton->width() / 2 - PDFOutlinePopover::kWidth / 2, m_outlineButton->height())));
        m_popover->show();
    } else if (m_popover->isVisible()) {
        m_popover->hide();
    }
}

void PDFViewer::submitSearch() {
    if (!m_controller) return;
    // Enter first starts a search, and once there are results it steps to the next match. This
    // relies on queryChanged() clearing the old results at each edit, so that Enter after an edit
    // searches for the new text.
    if (!m_controller->searchResults().isEmpty())
        m_controller->stepMatch(1);
    else
        m_controller->search(m_query);
}

void PDFViewer::queryChanged(const QString& text) {
    // Stored before refresh(), which passes the query to the capsule.
    m_query = text;
    if (m_controller) m_controller->clearSearch();
    refresh();
}

void PDFViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. hideEvent() skips them too, so the controller stays attached and the document
    // keeps its state.
    if (event->spontaneous()) return;
    // On the first show the constructor's controller is still unused and is attached below. After
    // a hide it is detached and gets replaced first.
    if (!m_controller || m_controller->isDetached()) makeController();
    if (!m_controller->isAttached()) m_controller->attach(m_resource.data(), m_bridge.data());
    refresh();
    takeKeyboard();
}

void PDFViewer::takeKeyboard() {
    // The page has the keys (Space, Page Down, the arrows) unless the reader chose the search field.
    if (!m_controller || (m_search->hasFocus() && m_searchChosen)) return;
    m_controller->pdfView()->setFocus(Qt::OtherFocusReason);
}

void PDFViewer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A host may reparent the screen after construction, so the area is set again; a screen
    // without a parent serves as its own area.
    if (event->type() == QEvent::ParentChange && m_controller)
        m_controller->setViewerArea(parentWidget() ? parentWidget() : this);
}

void PDFViewer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // The controller is detached but not deleted, so controller() still returns it until the next
    // show replaces it or the screen is destroyed.
    if (m_controller) m_controller->detach();
}

// The compact flag is unnamed because it has no effect here; a given parent owns the returned
// widget.
QWidget* makePDFViewer(Resource* resource, ViewerBridge* bridge, bool, QWidget* parent) {
    return new PDFViewer(resource, bridge, parent);
}
