/*
 * Shows the captures of one kind as a scrolling list whose rows are built on demand. The query
 * feeds syncSlots, which keeps one slot per capture; layoutSlots turns the slots' heights into
 * places, and loadRows builds and measures the rows near the view, calling layoutSlots again when
 * a height differs from what was assumed. Scrolling, showing, resizing and layout requests lead
 * back to loadVisible. The counts, the Clear button and the choice between list and placeholder
 * are handled apart from this, in refresh.
 */
#include "library/CaptureInbox.h"

#include "app/Icons.h"
#include "app/Shortcuts.h"
#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "notes/EmptyStateView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A raw kind other than "lookup" counts as a thought, so a capture falls into exactly one of the
// two inboxes. The cast needs a CaptureItem, which the query's record type ensures.
bool isLookup(const Record* r) {
    return static_cast<const CaptureItem*>(r)->kindRaw() == QLatin1String("lookup");
}

QString openText(int open) {
    return QStringLiteral("%1 open").arg(open);
}

} // namespace

CaptureInbox::CaptureInbox(CaptureKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setObjectName(QStringLiteral("captureInbox"));
    const bool lookup = kind == CaptureKind::lookup;
    m_query = new LiveQuery(
        mainContext(), RecordType::CaptureItem, [lookup](const Record* r) { return isLookup(r) == lookup; },
        LiveQuery::newestFirst(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(16, 12, 16, 8);
    auto* titles = new QVBoxLayout;
    m_title = new QLabel(title(), m_header);
    m_title->setTextFormat(Qt::PlainText);
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    m_title->setFont(tf);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setTextFormat(Qt::PlainText);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_clear = new QPushButton(symbolIcon(QStringLiteral("checkmark.circle.badge.xmark")),
                              QStringLiteral("Clear Completed"), m_header);
    m_clear->setToolTip(QStringLiteral("Remove completed items"));
    connect(m_clear, &QPushButton::clicked, this, &CaptureInbox::confirmClear);
    header->addWidget(m_clear, 0, Qt::AlignTop);
    layout->addWidget(m_header);

    m_content = new QStackedWidget(this);
    m_list = new QScrollArea(m_content);
    m_list->setObjectName(QStringLiteral("captureList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows on the list colour, as the resource list shows its rows.
    m_list->setBackgroundRole(QPalette::Base);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No layout: rows are placed by hand, and only those near the view exist.
    m_host = new QWidget(m_list);
    m_host->setBackgroundRole(QPalette::Base);
    m_host->setAutoFillBackground(true);
    // Three watched objects, told apart in eventFilter: the host for its size and layout requests,
    // the list for being shown, the viewport for painting.
    m_host->installEventFilter(this);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->setWidget(m_host);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &CaptureInbox::loadVisible);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CaptureInbox::loadVisible);
    const QString quickCaptureKeys = Shortcuts::text(Shortcuts::quickCaptureInUse());
    m_placeholder =
        lookup
            ? new EmptyStateView(QStringLiteral("arrow.uturn.down.circle"),
                                 QStringLiteral("Nothing to look up"),
                                 QStringLiteral("Press %1 and start with “?”, or select text while "
                                                "studying and choose Lookup Later.")
                                     .arg(quickCaptureKeys),
                                 m_content)
            : new EmptyStateView(
                  QStringLiteral("parkingsign.circle"), QStringLiteral("Parking Lot is empty"),
                  QStringLiteral("Press %1 from any app to park a fleeting thought.").arg(quickCaptureKeys),
                  m_content);
    m_content->addWidget(m_list);
    m_content->addWidget(m_placeholder);
    layout->addWidget(m_content, 1);

    // Rows follow their own records; the list changes only when captures come or go.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        // Qt runs slots in the order of connection, so the slots match the query by the time
        // refresh switches pages. When that brings the list up in place of the placeholder, its
        // Show event builds the first rows.
        connect(m_query, signal, this, &CaptureInbox::syncSlots);
        connect(m_query, signal, this, &CaptureInbox::refresh);
    }
    connect(m_query, &QAbstractItemModel::dataChanged, this, &CaptureInbox::refresh);
    syncSlots();
    refresh();
}

// A host may have moved the button into its own layout, and so to another parent; then it does not
// go down with m_header and is deleted here. The QPointer is null if that parent was destroyed
// first.
CaptureInbox::~CaptureInbox() {
    if (m_clear && m_clear->parent() != m_header) delete m_clear;
}

void CaptureInbox::setHeaderShown(bool shown) {
    m_header->setVisible(shown);
}

int CaptureInbox::openCount() const {
    int n = 0;
    for (const Record* r : m_query->records())
        n += static_cast<const CaptureItem*>(r)->isDone() ? 0 : 1;
    return n;
}

int CaptureInbox::completedCount() const {
    return int(m_query->records().size()) - openCount();
}

QString CaptureInbox::title() const {
    return m_kind == CaptureKind::lookup ? QStringLiteral("Rabbit-Hole Queue")
                                         : QStringLiteral("Thought Parking Lot");
}

QString CaptureInbox::subtitle() const {
    return openText(openCount());
}

// Emits countsChanged on each call, even when the counts are the same, so listeners must bear
// repeats. Clear is enabled when some capture is done: 3 open of 5 gives 3 < 5, while 5 open of 5
// leaves it disabled.
void CaptureInbox::refresh() {
    const int open = openCount();
    m_subtitle->setText(openText(open));
    m_clear->setEnabled(open < m_query->rowCount());
    m_content->setCurrentWidget(m_query->rowCount() == 0 ? m_placeholder : static_cast<QWidget*>(m_list));
    Q_EMIT countsChanged();
}

QList<CaptureRow*> CaptureInbox::rows() const {
    QList<CaptureRow*> out;
    for (const Slot& slot : m_slots)
        if (slot.row) out.append(slot.row);
    return out;
}

CaptureRow* CaptureInbox::rowAt(int index) const {
    return index >= 0 && index < m_slots.size() ? m_slots[index].row : nullptr;
}

int CaptureInbox::rowWidth() const {
    return qMax(1, m_host->width() - 2 * sideMargin);
}

// The average height of the rows as first built, rounded down: 40 and 51 give 91 / 2 = 45.
int CaptureInbox::estimatedHeight() const {
    if (m_measuredCount > 0) return int(m_measuredTotal / m_measuredCount);
    // One line of text and the detail line, before any row is measured.
    const QFontMetrics metrics(font());
    return 2 * metrics.lineSpacing() + 10;
}

// The old slots go into a hash by capture and the new list takes them out in query order, so what
// remains in the hash belongs to captures that are gone. Their item pointer serves as a key and is
// not followed. A capture without a row gets the present estimate, while a built row keeps its
// measured height.
void CaptureInbox::syncSlots() {
    QHash<CaptureItem*, Slot> kept;
    for (const Slot& slot : std::as_const(m_slots))
        kept.insert(slot.item, slot);
    QList<Slot> slots;
    slots.reserve(m_query->rowCount());
    const int estimate = estimatedHeight();
    for (Record* r : m_query->records()) {
        auto* item = static_cast<CaptureItem*>(r);
        Slot slot = kept.take(item);
        slot.item = item;
        if (!slot.row) slot.height = estimate;
        slots.append(slot);
    }
    // Rows of captures that left this inbox.
    for (const Slot& gone : std::as_const(kept)) {
        if (!gone.row) continue;
        // Later: the row may be the one whose own action removed its capture.
        gone.row->hide();
        gone.row->deleteLater();
    }
    m_slots = std::move(slots);
    layoutSlots();
    loadVisible();
}

void CaptureInbox::layoutSlots() {
    QScrollBar* bar = m_list->verticalScrollBar();
    const int value = bar->value();
    // The capture at the top of the view, and how far into it the view starts.
    int anchor = -1, offset = 0;
    // At the very top nothing is anchored, so captures inserted there come into view. Otherwise y
    // still holds the former places: with value 100, a slot at 90 of height 30 ends at 122 with
    // its spacing and becomes the anchor with offset 10. If it then moves to 130, the bar goes to
    // 140.
    if (value > 0) {
        for (int i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].y + m_slots[i].height + rowSpacing > value) {
                anchor = i;
                offset = value - m_slots[i].y;
                break;
            }
        }
    }
    int y = listMargin;
    for (Slot& slot : m_slots) {
        slot.y = y;
        y += slot.height + rowSpacing;
    }
    // The spacing after the last row is dropped: three rows of height 40 sit at 8, 50 and 92, y
    // ends at 134, and the total is 134 - 2 + 8 = 140.
    const int total = (m_slots.isEmpty() ? y : y - rowSpacing) + listMargin;
    m_host->setMinimumHeight(total);
    settleScrollBar();
    const int height = qMax(total, m_list->viewport()->height());
    // Resized now, so that the scroll bar's range already fits the new places; setValue below
    // would otherwise cut the target to the old range.
    if (m_host->height() != height) m_host->resize(m_host->width(), height);
    const int w = rowWidth();
    for (const Slot& slot : std::as_const(m_slots))
        if (slot.row) slot.row->setGeometry(sideMargin, slot.y, w, slot.height);
    if (anchor >= 0) {
        const int target = m_slots[anchor].y + offset;
        if (target != bar->value()) bar->setValue(target);
    }
}

void CaptureInbox::settleScrollBar() {
    // Decided here from the places, before rows are measured: a scroll bar that came later would
    // narrow every row built and measure it again. Narrower rows are never shorter, so this settles.
    const bool scrolls = m_host->minimumHeight() > m_list->maximumViewportSize().height();
    // The size compared above leaves scroll bars out, so switching the bar on does not change the
    // outcome of the test.
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (m_list->verticalScrollBarPolicy() != policy) m_list->setVerticalScrollBarPolicy(policy);
}

void CaptureInbox::loadVisible() {
    // What is on screen now; the margin around it once that has been painted.
    loadRows(0);
    m_preloadWanted = true;
}

void CaptureInbox::loadRows(int margin) {
    // Until the list is on screen its size is not known: rows come when it is shown.
    if (m_loading || !m_list->isVisible()) return;
    // Placing rows and moving the bar raise signals and events that lead back here; the flag makes
    // those calls return at once. A way out added after this point must clear it.
    m_loading = true;
    auto measure = [](CaptureRow* row, int width) {
        QLayout* l = row->layout();
        const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
        return qMax(h, l->totalMinimumSize().height());
    };
    settleScrollBar();
    const int w = rowWidth();
    bool moved = false;
    if (w != m_layoutWidth) {
        // A new width: every row built wraps anew.
        m_layoutWidth = w;
        for (Slot& slot : m_slots) {
            if (!slot.row) continue;
            const int h = measure(slot.row, w);
            slot.height = h;
        }
        layoutSlots();
    }
    // Rows built here may change the heights above and below; a few passes settle them.
    for (int pass = 0; pass < 8; ++pass) {
        moved = false;
        const int value = m_list->verticalScrollBar()->value();
        const int viewHeight = m_list->viewport()->height();
        const int top = value - margin;
        const int bottom = value + viewHeight + margin;
        for (Slot& slot : m_slots) {
            // Slots lie in order of y, so the first one that starts below the range ends the
            // search. With value 1000, a view 600 high and margin 400, the range runs from 600 to
            // 2000.
            if (slot.y + slot.height <= top) continue;
            if (slot.y > bottom) break;
            if (!slot.row) {
                slot.row = new CaptureRow(slot.item, true, m_host);
                const int h = measure(slot.row, w);
                // A row enters the average once, when it is built; measuring it again changes its
                // slot's height but not the average.
                m_measuredTotal += h;
                ++m_measuredCount;
                slot.row->setGeometry(sideMargin, slot.y, w, h);
                slot.row->show();
                moved |= h != slot.height;
                slot.height = h;
            } else {
                const int h = measure(slot.row, w);
                moved |= h != slot.height;
                slot.height = h;
            }
        }
        // The places of rows not built yet follow what was measured.
        const int estimate = estimatedHeight();
        for (Slot& slot : m_slots) {
            if (slot.row || slot.height == estimate) continue;
            slot.height = estimate;
            moved = true;
        }
        if (!moved) break;
        layoutSlots();
    }
    m_loading = false;
}

bool CaptureInbox::eventFilter(QObject* watched, QEvent* event) {
    // A row's height may change (its text edited elsewhere), and the width with the window's.
    if (watched == m_host && (event->type() == QEvent::LayoutRequest ||
                              (event->type() == QEvent::Resize && rowWidth() != m_layoutWidth)))
        loadVisible();
    if (watched == m_list && event->type() == QEvent::Show) loadVisible();
    // The first paint after loadVisible queues the wider load with a zero timer, so rows off
    // screen are built after the painting and not inside it. The flag is cleared first, so further
    // paints queue nothing until loadVisible sets it again.
    if (watched == m_list->viewport() && event->type() == QEvent::Paint && m_preloadWanted) {
        m_preloadWanted = false;
        QTimer::singleShot(0, this, [this] { loadRows(preloadMargin); });
    }
    return QWidget::eventFilter(watched, event);
}

void CaptureInbox::clearCompleted() {
    ModelContext* context = mainContext();
    if (!context) return;
    // A copy of the list, since removing a record may change the query's own while the loop runs.
    const QList<Record*> rows = m_query->records();
    for (Record* r : rows)
        if (static_cast<CaptureItem*>(r)->isDone()) context->remove(r);
}

// open() returns at once. The count in the question is that of this moment, while clearCompleted
// looks at the captures afresh when Remove is clicked.
void CaptureInbox::confirmClear() {
    const QString question = QStringLiteral("Remove %1 completed item(s)?").arg(completedCount());
    auto* box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("clearCompletedDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("This can’t be undone."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    connect(remove, &QPushButton::clicked, this, &CaptureInbox::clearCompleted);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}
