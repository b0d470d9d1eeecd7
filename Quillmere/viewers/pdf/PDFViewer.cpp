#include "viewers/pdf/PDFViewer.h"
#include "app/Formatters.h"

#include "app/Icons.h"
#include "app/ViewerBridge.h"
#include "model/Models.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon iconFor(const QString& symbol, const QString& freedesktop) {
    const QIcon mapped = symbolIcon(symbol);
    return mapped.isNull() ? QIcon::fromTheme(freedesktop) : mapped;
}

QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* capsuleSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(12);
    return line;
}

QColor secondaryColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

// A placeholder for something that cannot be shown: a symbol, a title and a line of text.
QWidget* unavailableView(const QString& title, const QIcon& icon, const QString& description,
                         QWidget* parent = nullptr) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch();
    auto* image = new QLabel(view);
    image->setPixmap(icon.pixmap(48, 48));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    QLabel* heading = plainLabel(title, view);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    QLabel* text = plainLabel(description, view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, secondaryColor(pal));
    text->setPalette(pal);
    layout->addWidget(text);
    layout->addStretch();
    return view;
}

// Outline rows: indented by depth, medium weight and primary colour at the top level, secondary below,
// at most two lines.
class OutlineRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kMaxLines = 2;
    static constexpr int kPadding = 4;

    static QFont fontFor(const QStyleOptionViewItem& option, int depth) {
        QFont f = option.font;
        if (depth == 0) f.setWeight(QFont::Medium);
        return f;
    }

    // The lines of text laid out in width, the last one elided.
    static QStringList lines(const QString& text, const QFont& font, int width) {
        QStringList out;
        QTextLayout layout(text, font);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            if (out.size() == kMaxLines - 1) {
                const QString rest = text.mid(line.textStart()).simplified();
                out.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
                break;
            }
            out.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return out;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int depth = index.data(Qt::UserRole).toInt();
        const QFont f = fontFor(option, depth);
        const int width =
            std::max(40, option.rect.width() - depth * PDFOutlinePopover::kIndentPerDepth - 2 * kPadding);
        const int n = std::max(1, int(lines(index.data(Qt::DisplayRole).toString(), f, width).size()));
        return QSize(option.rect.width(), n * QFontMetrics(f).lineSpacing() + 2 * kPadding);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const int depth = index.data(Qt::UserRole).toInt();
        const QFont f = fontFor(option, depth);
        const QRect r = option.rect.adjusted(kPadding + depth * PDFOutlinePopover::kIndentPerDepth, kPadding,
                                             -kPadding, -kPadding);
        painter->save();
        painter->setFont(f);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(selected     ? option.palette.color(QPalette::HighlightedText)
                        : depth == 0 ? option.palette.color(QPalette::Text)
                                     : secondaryColor(option.palette));
        int y = r.top();
        const int spacing = QFontMetrics(f).lineSpacing();
        for (const QString& line : lines(text, f, r.width())) {
            painter->drawText(QRect(r.left(), y, r.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += spacing;
        }
        painter->restore();
    }
};

// What the failure view says about why the document cannot be shown.
QString failureDescription(PDFController::Failure failure) {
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

// ---- Status capsule ----

PDFStatusCapsule::PDFStatusCapsule(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    setFont(caption);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    auto makeButton = [this](const QString& title, const QIcon& icon) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIcon(icon);
        b->setIconSize(QSize(14, 14));
        b->setText(title);
        b->setAccessibleName(title);
        b->setToolTip(title);
        return b;
    };
    m_previous = makeButton(QStringLiteral("Previous match"),
                            iconFor(QStringLiteral("chevron.up"), QStringLiteral("go-up-symbolic")));
    m_counter = plainLabel(QString(), this);
    m_next = makeButton(QStringLiteral("Next match"),
                        iconFor(QStringLiteral("chevron.down"), QStringLiteral("go-down-symbolic")));
    m_matchSeparator = capsuleSeparator(this);
    m_status = plainLabel(QString(), this);
    m_statusSeparator = capsuleSeparator(this);
    m_page = plainLabel(QString(), this);
    QPalette secondary = m_status->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(secondary));
    m_status->setPalette(secondary);
    m_page->setPalette(secondary);
    for (QWidget* w :
         {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_counter), static_cast<QWidget*>(m_next),
          static_cast<QWidget*>(m_matchSeparator), static_cast<QWidget*>(m_status),
          static_cast<QWidget*>(m_statusSeparator), static_cast<QWidget*>(m_page)})
        row->addWidget(w, 0, Qt::AlignVCenter);
}

void PDFStatusCapsule::refresh(const PDFController* controller, const QString& query) {
    const bool hasResults = controller && !controller->searchResults().isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_counter),
                       static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_matchSeparator)})
        w->setVisible(hasResults);
    if (hasResults) {
        m_counter->setText(QStringLiteral("%1 of %2")
                               .arg(controller->searchIndex() + 1)
                               .arg(controller->searchResults().size()));
    }
    // While a search runs its matches show as they come, with "Searching…" until it ends.
    const bool searching = controller && controller->searching();
    const bool showStatus = searching || (!hasResults && !query.isEmpty());
    m_status->setVisible(showStatus);
    m_statusSeparator->setVisible(showStatus);
    if (showStatus) {
        m_status->setText(searching                               ? QStringLiteral("Searching…")
                          : controller && controller->noMatches() ? QStringLiteral("No matches")
                                                                  : QStringLiteral("Press Return to search"));
    }
    const int count = controller ? controller->pageCount() : 0;
    m_page->setText(QStringLiteral("%1 / %2").arg((controller ? controller->pageIndex() : 0) + 1).arg(count));
    // Fully transparent while no document is shown.
    setVisible(count > 0);
    adjustSize();
}

void PDFStatusCapsule::paintEvent(QPaintEvent*) {
    paintFloatingPanel(this, -1, 0.92);
}

// ---- Outline popover ----

PDFOutlinePopover::PDFOutlinePopover(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_NoMouseReplay); // the press that closes it does not reach the button again
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_stack->addWidget(
        unavailableView(QStringLiteral("No Table of Contents"),
                        iconFor(QStringLiteral("list.bullet.indent"), QStringLiteral("view-list-symbolic")),
                        QStringLiteral("This PDF doesn’t include an outline."), m_stack));
    m_list = new QListWidget(m_stack);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new OutlineRowDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWordWrap(true);
    m_list->setUniformItemSizes(false);
    m_stack->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_items.size()) Q_EMIT activated(m_items[row]);
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_items.size()) Q_EMIT activated(m_items[row]);
    });
}

void PDFOutlinePopover::setItems(const QList<PDFController::OutlineItem>& items) {
    m_items = items;
    m_list->clear();
    for (const PDFController::OutlineItem& item : items) {
        auto* row = new QListWidgetItem(item.label, m_list);
        row->setData(Qt::UserRole, item.depth);
        row->setToolTip(item.label);
    }
    m_stack->setCurrentIndex(items.isEmpty() ? 0 : 1);
}

bool PDFOutlinePopover::showsPlaceholder() const {
    return m_stack->currentIndex() == 0;
}

void PDFOutlinePopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

// ---- The screen ----

PDFViewer::PDFViewer(Resource* resource, ViewerBridge* bridge, QWidget* parent)
    : QWidget(parent), m_resource(resource), m_bridge(bridge) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setIconSize(QSize(18, 18));
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    // The items sit in a row of their own, which a host can take apart into its toolbar.
    m_toolbarItems = new QWidget(m_toolbar);
    auto* items = new QHBoxLayout(m_toolbarItems);
    items->setContentsMargins(0, 0, 0, 0);
    m_toolbar->addWidget(m_toolbarItems);

    m_outlineButton = new QToolButton(m_toolbarItems);
    m_outlineButton->setText(QStringLiteral("Table of Contents"));
    m_outlineButton->setToolTip(QStringLiteral("Table of Contents"));
    m_outlineButton->setIcon(
        iconFor(QStringLiteral("list.bullet.indent"), QStringLiteral("view-list-symbolic")));
    m_outlineButton->setAutoRaise(true);
    items->addWidget(m_outlineButton);

    m_readingButton = new QToolButton(m_toolbarItems);
    m_readingButton->setText(QStringLiteral("Reading Theme"));
    m_readingButton->setToolTip(QStringLiteral("Reading theme and zoom"));
    m_readingButton->setIcon(
        iconFor(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("night-light-symbolic")));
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
        a->setData(rawValue(theme));
        m_themes->addAction(a);
        connect(a, &QAction::triggered, this, [this, theme] {
            if (m_controller) m_controller->setTheme(theme);
        });
    }
    menu->addSeparator();
    m_zoomIn = menu->addAction(QStringLiteral("Zoom In"));
    m_zoomIn->setShortcuts({QKeySequence(QKeySequence::ZoomIn), QKeySequence(QStringLiteral("Ctrl+="))});
    m_zoomOut = menu->addAction(QStringLiteral("Zoom Out"));
    m_zoomOut->setShortcut(QKeySequence(QKeySequence::ZoomOut));
    m_fitWidth = menu->addAction(QStringLiteral("Fit Width"));
    m_fitWidth->setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));
    for (QAction* a : {m_zoomIn, m_zoomOut, m_fitWidth}) {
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
    m_readingButton->setMenu(menu);
    items->addWidget(m_readingButton);

    m_search = new QLineEdit(m_toolbarItems);
    m_search->setPlaceholderText(QStringLiteral("Search in document"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(100);
    m_search->setMaximumWidth(260);
    items->addWidget(m_search);
    layout->addWidget(m_toolbar);

    // Ctrl+F from anywhere in the screen (or its host) puts the cursor into the search field.
    m_find = new QAction(QStringLiteral("Find"), this);
    m_find->setShortcut(QKeySequence::Find);
    m_find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_find);
    connect(m_find, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });

    m_documentArea = new QWidget(this);
    auto* areaLayout = new QVBoxLayout(m_documentArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_documentStack = new QStackedWidget(m_documentArea);
    areaLayout->addWidget(m_documentStack);
    m_failure = unavailableView(
        QStringLiteral("Can’t open this PDF"),
        iconFor(QStringLiteral("doc.badge.exclamationmark"), QStringLiteral("dialog-warning-symbolic")),
        QStringLiteral("The file is missing from the library."), m_documentStack);
    m_documentStack->addWidget(m_failure);
    m_failureText = m_failure->findChildren<QLabel*>().last();
    layout->addWidget(m_documentArea, 1);
    m_documentArea->installEventFilter(this);

    m_capsule = new PDFStatusCapsule(m_documentArea);
    m_capsule->hide();
    connect(m_capsule->previousButton(), &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->stepMatch(-1);
    });
    connect(m_capsule->nextButton(), &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->stepMatch(1);
    });

    m_popover = new PDFOutlinePopover(this);
    connect(m_popover, &PDFOutlinePopover::activated, this, [this](const PDFController::OutlineItem& item) {
        if (m_controller) m_controller->goToOutlineItem(item);
        setShowOutline(false);
    });
    connect(m_popover, &PDFOutlinePopover::closed, this, [this] { m_showOutline = false; });
    connect(m_outlineButton, &QToolButton::clicked, this, [this] { setShowOutline(!m_showOutline); });

    connect(m_search, &QLineEdit::returnPressed, this, &PDFViewer::submitSearch);
    connect(m_search, &QLineEdit::textChanged, this, &PDFViewer::queryChanged);

    makeController();
}

PDFViewer::~PDFViewer() {
    dropController();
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
    for (auto signal :
         {&PDFController::failedChanged, &PDFController::pageIndexChanged, &PDFController::pageCountChanged,
          &PDFController::searchResultsChanged, &PDFController::searchIndexChanged,
          &PDFController::noMatchesChanged, &PDFController::themeChanged, &PDFController::searchingChanged})
        connect(m_controller, signal, this, &PDFViewer::refresh);
    // The outline's rows are made when the popover opens (a manual's outline has thousands), and again
    // when the outline arrives while it is open.
    connect(m_controller, &PDFController::outlineChanged, this, [this] {
        if (m_popover->isVisible() && m_controller) m_popover->setItems(m_controller->outline());
    });
    refresh();
}

void PDFViewer::dropController() {
    if (!m_controller) return;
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
    m_capsule->refresh(m_controller, m_query);
    m_failureText->setText(failureDescription(m_controller->failure()));
    placeCapsule();
}

void PDFViewer::placeCapsule() {
    const QSize s = m_capsule->sizeHint();
    m_capsule->resize(s);
    m_capsule->move((m_documentArea->width() - s.width()) / 2, m_documentArea->height() - s.height() - 12);
    m_capsule->raise();
}

bool PDFViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_documentArea && event->type() == QEvent::Resize) placeCapsule();
    return QWidget::eventFilter(watched, event);
}

void PDFViewer::setShowOutline(bool show) {
    m_showOutline = show;
    if (show) {
        m_popover->setItems(m_controller ? m_controller->outline() : QList<PDFController::OutlineItem>());
        m_popover->move(m_outlineButton->mapToGlobal(
            QPoint(m_outlineButton->width() / 2 - PDFOutlinePopover::kWidth / 2, m_outlineButton->height())));
        m_popover->show();
    } else if (m_popover->isVisible()) {
        m_popover->hide();
    }
}

void PDFViewer::submitSearch() {
    if (!m_controller) return;
    if (!m_controller->searchResults().isEmpty())
        m_controller->stepMatch(1);
    else
        m_controller->search(m_query);
}

void PDFViewer::queryChanged(const QString& text) {
    m_query = text;
    if (m_controller) m_controller->clearSearch();
    refresh();
}

void PDFViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (!m_controller || m_controller->isDetached()) makeController();
    if (!m_controller->isAttached()) m_controller->attach(m_resource.data(), m_bridge.data());
    refresh();
}

void PDFViewer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange && m_controller)
        m_controller->setViewerArea(parentWidget() ? parentWidget() : this);
}

void PDFViewer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    if (m_controller) m_controller->detach();
}

QWidget* makePDFViewer(Resource* resource, ViewerBridge* bridge, bool, QWidget* parent) {
    return new PDFViewer(resource, bridge, parent);
}
