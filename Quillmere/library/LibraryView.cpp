/*
 * Builds two panes, a sidebar of sections and a detail area, and keeps them in step with the
 * store. The sidebar's selection sets m_section, and refresh derives from it the filter, the page
 * shown, the title and the subtitle, then renews the badges. The resource sections share one list
 * and two placeholders; a capture section shows an inbox built on demand, whose Clear button is
 * lent to the toolbar. Store changes arrive through the connections made in followModels, and a
 * request to add a URL passes through a flag in AppState, which presentAddURL answers with the
 * sheet.
 */
#include "library/LibraryView.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "focus/FocusButton.h"
#include "library/AddResources.h"
#include "library/AddURLSheet.h"
#include "library/CaptureInbox.h"
#include "library/ResourceListModel.h"
#include "library/ResourceRow.h"
#include "model/DataFolder.h"
#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/EmptyStateView.h"
#include "notes/Export.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The status and the capture kind enter the hash only for the section kind that uses them and
// count as 0 otherwise, so two "all" sections hash alike whatever those fields hold.
size_t qHash(const LibrarySection& s, size_t seed) {
    return qHashMulti(seed, int(s.kind), s.kind == LibrarySection::Kind::status ? int(s.status) : 0,
                      s.kind == LibrarySection::Kind::captures ? int(s.captureKind) : 0);
}

namespace {

// Data on the sidebar's items: the index into sidebarSections(), the count to show, and the mark
// of a header.
constexpr int SectionRole = Qt::UserRole + 10;
constexpr int BadgeRole = Qt::UserRole + 11;
constexpr int HeaderRole = Qt::UserRole + 12;

// Null for an invalid index, such as a right click below the last row gives, and for a record that
// is not a Resource; callers test for it.
Resource* resourceAt(const QModelIndex& index) {
    return qobject_cast<Resource*>(index.data(LiveQuery::RecordRole).value<QObject*>());
}

// The order matters beyond this list: the titles and symbols in buildSidebar, the numbers kept
// under SectionRole and the counts in refreshBadges go by these positions.
const QList<LibrarySection>& sidebarSections() {
    static const QList<LibrarySection> sections = {LibrarySection::allResources(),
                                                   LibrarySection::forStatus(ResourceStatus::toStudy),
                                                   LibrarySection::forStatus(ResourceStatus::inProgress),
                                                   LibrarySection::forStatus(ResourceStatus::done),
                                                   LibrarySection::forCaptures(CaptureKind::thought),
                                                   LibrarySection::forCaptures(CaptureKind::lookup)};
    return sections;
}

// Sidebar rows: section headers in small bold text, section rows with their symbol and a count badge.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize s = QStyledItemDelegate::sizeHint(option, index);
        // With a font 16 pixels high, a header row gets at least 30 pixels and a section row at
        // least 26.
        return {s.width(),
                qMax(s.height(), option.fontMetrics.height() + (index.data(HeaderRole).toBool() ? 14 : 10))};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(HeaderRole).toBool()) {
            p->save();
            QFont f = option.font;
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 0.85);
            p->setFont(f);
            QColor c = option.palette.color(QPalette::Text);
            c.setAlphaF(0.55);
            p->setPen(c);
            // The rectangle's top moves down by 6 pixels, so the centred text sits 3 lower and
            // stands nearer to the rows it heads.
            p->drawText(option.rect.adjusted(12, 6, -8, 0),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        // Rows inset from the sidebar's edges, the selection with them.
        QStyleOptionViewItem inset = option;
        inset.rect.adjust(6, 1, -6, -1);
        QStyledItemDelegate::paint(p, inset, index);
        const int count = index.data(BadgeRole).toInt();
        if (count <= 0) return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QFont f = option.font;
        f.setPointSizeF(f.pointSizeF() * 0.85);
        const QFontMetrics fm(f);
        const QString text = QString::number(count);
        // At least two pixels wider than high, so a single digit still gets a pill with round
        // ends. With a text height of 14, a digit 4 wide gives max(18, 16) = 18 and a number 20
        // wide gives max(18, 32) = 32; the badge is 16 high.
        const int w = qMax(fm.height() + 4, fm.horizontalAdvance(text) + 12);
        const QRectF badge(inset.rect.right() - 6 - w, option.rect.center().y() - (fm.height() + 2) / 2.0, w,
                           fm.height() + 2);
        QColor fill = option.palette.color(QPalette::Text);
        fill.setAlphaF(0.1);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p->setFont(f);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(badge, Qt::AlignCenter, text);
        p->restore();
    }
};

// The dashed frame shown over the list while a drag hovers it; it takes no input.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(10, 10, -10, -10);
        QColor fill = accentColor();
        fill.setAlphaF(0.06);
        QPainterPath path;
        // One more pixel inwards: half of the 2-pixel pen lies outside the path, so the frame's
        // outer edge meets r.
        path.addRoundedRect(r.adjusted(1, 1, -1, -1), 12, 12);
        p.fillPath(path, fill);
        QPen pen(accentColor(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({4, 3}); // 8 on, 6 off at a width of 2
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.drawPath(path);
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString LibraryView::statusLabel(ResourceStatus s) {
    switch (s) {
    case ResourceStatus::toStudy:
        return QStringLiteral("To Study");
    case ResourceStatus::inProgress:
        return QStringLiteral("In Progress");
    case ResourceStatus::done:
        return QStringLiteral("Done");
    }
    // Reached by a value that is none of the three, as a cast from a number could give.
    return {};
}

// Done also sets the progress to 1; the other statuses leave the progress as it was. A null
// resource is ignored.
void LibraryView::setStatus(ResourceStatus status, Resource* resource) {
    if (!resource) return;
    resource->setStatusRaw(rawValue(status));
    if (status == ResourceStatus::done) resource->setProgress(1);
}

// A title of nothing but white space keeps the old one. The rename dialog passes a guarded
// pointer, which is null when the resource went away in the meantime.
void LibraryView::commitRename(Resource* resource, const QString& newTitle) {
    const QString title = newTitle.trimmed();
    if (resource && !title.isEmpty()) resource->setTitle(title);
}

// Deletes without asking; the question is put by beginDelete.
void LibraryView::confirmDelete(Resource* resource) {
    deleteResourceAndFiles(resource, mainContext());
}

LibraryView::LibraryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("library"));
    setAcceptDrops(true);
    // The queries and the filtered model come first, because the list is built on them. The
    // sidebar is added to the splitter before the detail pane, which makes the detail index 1, the
    // one that stretches.
    m_resources = new LiveQuery(mainContext(), RecordType::Resource, {}, LiveQuery::newestFirst(), this);
    m_captures = new LiveQuery(mainContext(), RecordType::CaptureItem, {}, LiveQuery::newestFirst(), this);
    m_filtered = new ResourceListModel(m_resources, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    layout->addWidget(m_split);
    m_split->addWidget(buildSidebar());
    m_split->addWidget(buildDetail());
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({sidebarIdeal, 10000});

    followModels();
    connect(&AppState::shared(), &AppState::showAddURLChanged, this, &LibraryView::presentAddURL);
    // The flag may have been set before this view existed, and then no change signal is left to
    // come. The queued call opens the sheet from the event loop, after the constructor has
    // finished.
    if (AppState::shared().showAddURL())
        QMetaObject::invokeMethod(this, &LibraryView::presentAddURL, Qt::QueuedConnection);
    refresh();
}

// The sections, with a header above the reading statuses and one above the capture inboxes.
QListView* LibraryView::buildSidebar() {
    m_sections = new QStandardItemModel(this);
    auto addHeader = [this](const QString& title) {
        auto* item = new QStandardItem(title);
        item->setData(true, HeaderRole);
        // Without flags a header cannot be selected. It carries no SectionRole, which then reads
        // as 0 like the first section's, so code that walks the rows has to test HeaderRole first.
        item->setFlags(Qt::NoItemFlags);
        m_sections->appendRow(item);
    };
    const QStringList titles = {QStringLiteral("All Resources"), QStringLiteral("To Study"),
                                QStringLiteral("In Progress"),   QStringLiteral("Done"),
                                QStringLiteral("Parking Lot"),   QStringLiteral("Lookup Later")};
    const QStringList symbols = {QStringLiteral("books.vertical"),
                                 QStringLiteral("tray"),
                                 QStringLiteral("book"),
                                 QStringLiteral("checkmark.circle"),
                                 QStringLiteral("parkingsign.circle"),
                                 QStringLiteral("arrow.uturn.down.circle")};
    for (int i = 0; i < sidebarSections().size(); ++i) {
        if (i == 0) addHeader(QStringLiteral("Library"));
        // Index 4 is the first capture section. The model's rows are then a header at 0, sections
        // at 1 to 4, a header at 5 and sections at 6 and 7.
        if (i == 4) addHeader(QStringLiteral("Captured"));
        auto* item = new QStandardItem(symbolIcon(symbols[i]), titles[i]);
        item->setData(i, SectionRole);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_sections->appendRow(item);
    }
    m_sidebar = new QListView(m_split);
    m_sidebar->setObjectName(QStringLiteral("librarySidebar"));
    m_sidebar->setModel(m_sections);
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row 1 is All Resources, below its header. This has to come before the connection: the
    // handler calls refresh, which uses the detail pane, and that is not built yet.
    m_sidebar->setCurrentIndex(m_sections->index(1, 0));
    connect(m_sidebar->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_sidebar->selectionModel()->selectedIndexes();
        if (rows.isEmpty()) {
            // No selection means no section, which refresh shows as All Resources.
            m_section.reset();
        } else {
            m_section = sidebarSections().value(rows.first().data(SectionRole).toInt());
        }
        refresh();
    });
    return m_sidebar;
}

// The toolbar above the detail, the page of the resource list (its placeholders and the list) and the
// inboxes added later.
QWidget* LibraryView::buildDetail() {
    auto* detail = new QWidget(m_split);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addLayout(buildToolbar(detail));

    m_detail = new QStackedWidget(detail);
    detailLayout->addWidget(m_detail, 1);
    m_resourcePage = new QWidget(m_detail);
    auto* pageLayout = new QVBoxLayout(m_resourcePage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_content = new QStackedWidget(m_resourcePage);
    pageLayout->addWidget(m_content);
    m_content->addWidget(buildStartPlaceholder());
    m_content->addWidget(buildEmptyPlaceholder());
    m_content->addWidget(buildResourceList());
    // It is in no layout; setDropTargeted places it by hand.
    m_dropOverlay = new DropOverlay(m_resourcePage);
    m_detail->addWidget(m_resourcePage);
    return detail;
}

// Title and subtitle, the focus button and the Add Resource menu.
QHBoxLayout* LibraryView::buildToolbar(QWidget* detail) {
    auto* toolbar = new QHBoxLayout;
    // Kept for refresh, which inserts the inbox's Clear button at position 1, between the titles
    // and the focus button.
    m_toolbar = toolbar;
    toolbar->setContentsMargins(16, 10, 12, 6);
    toolbar->setSpacing(8);
    auto* titles2 = new QVBoxLayout;
    titles2->setSpacing(0);
    m_title = plainLabel(QString(), detail);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    m_title->setFont(tf);
    m_subtitle = plainLabel(QString(), detail);
    m_subtitle->setObjectName(QStringLiteral("librarySubtitle"));
    QPalette sp = m_subtitle->palette();
    sp.setColor(QPalette::WindowText, sp.color(QPalette::PlaceholderText));
    m_subtitle->setPalette(sp);
    titles2->addWidget(m_title);
    titles2->addWidget(m_subtitle);
    toolbar->addLayout(titles2, 1);
    toolbar->addWidget(new FocusButton(nullptr, detail));
    auto* add = new QPushButton(symbolIcon(QStringLiteral("plus")), QStringLiteral("Add Resource"), detail);
    add->setObjectName(QStringLiteral("addResource"));
    add->setToolTip(QStringLiteral("Add a PDF, YouTube video or web page"));
    auto* addMenu = new QMenu(add);
    addMenu->addAction(symbolIcon(QStringLiteral("doc.richtext")), QStringLiteral("Add PDF…"), this,
                       [] { addPDFs(); });
    // Sets the flag; the sheet itself is opened by presentAddURL when the change is signalled.
    addMenu->addAction(symbolIcon(QStringLiteral("link")), QStringLiteral("Add YouTube or Web URL…"), this,
                       [] { AppState::shared().setShowAddURL(true); });
    add->setMenu(addMenu);
    toolbar->addWidget(add);
    return toolbar;
}

// The empty Library: what to do first.
QWidget* LibraryView::buildStartPlaceholder() {
    auto* start = new QWidget(m_content);
    auto* startLayout = new QVBoxLayout(start);
    auto* startState = new EmptyStateView(
        QStringLiteral("books.vertical"), QStringLiteral("Start with one resource"),
        QStringLiteral(
            "Drop a PDF here, or add a YouTube video or web article to study without distractions."),
        start);
    startLayout->addStretch();
    startLayout->addWidget(startState);
    auto* startButtons = new QHBoxLayout;
    auto* addPDF = new QPushButton(QStringLiteral("Add PDF…"), start);
    auto* addURL = new QPushButton(QStringLiteral("Add URL…"), start);
    connect(addPDF, &QPushButton::clicked, this, [] { addPDFs(); });
    connect(addURL, &QPushButton::clicked, this, [] { AppState::shared().setShowAddURL(true); });
    startButtons->addStretch();
    startButtons->addWidget(addPDF);
    startButtons->addWidget(addURL);
    startButtons->addStretch();
    startLayout->addLayout(startButtons);
    startLayout->addStretch();
    m_startPlaceholder = start;
    m_startPlaceholder->setObjectName(QStringLiteral("startPlaceholder"));

    return m_startPlaceholder;
}

// A section without resources.
QWidget* LibraryView::buildEmptyPlaceholder() {
    m_emptyPlaceholder = new QWidget(m_content);
    m_emptyPlaceholder->setObjectName(QStringLiteral("emptySectionPlaceholder"));
    auto* emptyLayout = new QVBoxLayout(m_emptyPlaceholder);
    auto* tray = new QLabel(m_emptyPlaceholder);
    tray->setPixmap(symbolIcon(QStringLiteral("tray")).pixmap(40, 40));
    tray->setAlignment(Qt::AlignCenter);
    // Empty for now; refresh writes the section's name into it before it shows this page.
    m_emptyTitle = plainLabel(QString(), m_emptyPlaceholder);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    QFont ef = m_emptyTitle->font();
    ef.setBold(true);
    ef.setPointSizeF(ef.pointSizeF() * 1.2);
    m_emptyTitle->setFont(ef);
    emptyLayout->addStretch();
    emptyLayout->addWidget(tray);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addStretch();

    return m_emptyPlaceholder;
}

// One row per resource of the section; a click opens, the context menu acts on the row.
QListView* LibraryView::buildResourceList() {
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("resourceList"));
    m_list->setModel(m_filtered);
    m_list->setItemDelegate(new ResourceRow(m_list));
    // The view measures one row and takes the others to be as high, so ResourceRow has to give the
    // same height for each.
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    connect(m_list, &QListView::clicked, this, [](const QModelIndex& index) {
        if (Resource* r = resourceAt(index)) AppState::shared().open(r);
    });
    // Activation adds the keyboard's way of opening a row to the mouse click.
    connect(m_list, &QListView::activated, this, [](const QModelIndex& index) {
        if (Resource* r = resourceAt(index)) AppState::shared().open(r);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        Resource* r = resourceAt(m_list->indexAt(pos));
        if (!r) return;
        // popup() returns at once, so the menu outlives this call; its actions therefore hold
        // guarded pointers to the resource.
        QMenu* menu = rowMenu(r);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    return m_list;
}

// The list, the counts and the badges follow the store.
void LibraryView::followModels() {
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(m_resources), static_cast<QAbstractItemModel*>(m_captures)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &LibraryView::refresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &LibraryView::refresh);
    }
    // The filtered list can gain or lose rows while the store's queries do not, as when another
    // section sets its filter, so it is followed as well. The subtitle and the choice of
    // placeholder depend on its row count.
    connect(m_filtered, &QAbstractItemModel::rowsInserted, this, &LibraryView::refresh);
    connect(m_filtered, &QAbstractItemModel::rowsRemoved, this, &LibraryView::refresh);
    // Badges follow statuses and capture queues and ticks, not every field write.
    connect(mainContext(), &ModelContext::recordChanged, this, [this](Record* record, int field) {
        // StatusRaw moves a resource between the status badges, KindRaw moves a capture from one
        // inbox to the other, and IsDone takes it out of its count or puts it back. A new title,
        // for one, passes without a recount.
        const bool counted = (record->recordType() == RecordType::Resource && field == Resource::StatusRaw) ||
                             (record->recordType() == RecordType::CaptureItem &&
                              (field == CaptureItem::KindRaw || field == CaptureItem::IsDone));
        if (counted) refreshBadges();
    });
}

void LibraryView::paste() {
    // While an inbox is shown the paste is ignored, since the resource would go into a list that
    // is not on screen.
    if (isVisible() && m_detail->currentWidget() == m_resourcePage) addFromPasteboard();
}

// Works through the sidebar's selection: the selectionChanged handler is what sets m_section and
// refreshes. Choosing the section that is already selected changes nothing.
void LibraryView::setSection(const std::optional<LibrarySection>& section) {
    if (!section) {
        m_sidebar->selectionModel()->clearSelection();
        return;
    }
    // A section not in the sidebar gives -1, which no row carries, so the selection stays as it
    // is.
    const int i = int(sidebarSections().indexOf(*section));
    for (int row = 0; row < m_sections->rowCount(); ++row) {
        const QModelIndex index = m_sections->index(row, 0);
        if (!index.data(HeaderRole).toBool() && index.data(SectionRole).toInt() == i) {
            m_sidebar->setCurrentIndex(index);
            return;
        }
    }
}

QList<Resource*> LibraryView::filteredResources() const {
    return m_filtered->resources();
}

int LibraryView::openCaptureCount(CaptureKind kind) const {
    int n = 0;
    for (const Record* r : m_captures->records()) {
        const auto* c = static_cast<const CaptureItem*>(r);
        const bool lookup = c->kindRaw() == QLatin1String("lookup");
        if (lookup == (kind == CaptureKind::lookup) && !c->isDone()) ++n;
    }
    return n;
}

// Counts for one section, by the same rules as the single pass in refreshBadges; a change to one
// has to be made in the other.
int LibraryView::badge(const LibrarySection& section) const {
    switch (section.kind) {
    case LibrarySection::Kind::all:
        return m_resources->rowCount();
    case LibrarySection::Kind::status: {
        int n = 0;
        for (const Record* r : m_resources->records())
            n += static_cast<const Resource*>(r)->status() == section.status ? 1 : 0;
        return n;
    }
    case LibrarySection::Kind::captures:
        return openCaptureCount(section.captureKind);
    }
    return 0;
}

// Meant for the resource page. A capture section would come out as "All Resources" here, but
// refresh takes that title from the inbox.
QString LibraryView::sectionTitle() const {
    if (m_section && m_section->kind == LibrarySection::Kind::status) return statusLabel(m_section->status);
    return QStringLiteral("All Resources");
}

QString LibraryView::subtitle() const {
    const qsizetype n = m_filtered->rowCount();
    // An empty section gets no subtitle instead of "0 resources", as a placeholder fills the page
    // then.
    if (n == 0) return QString();
    // The cast is needed because asprintf does not convert its arguments, and %lld reads a long
    // long.
    return QString::asprintf(n == 1 ? "%lld resource" : "%lld resources", qlonglong(n));
}

QWidget* LibraryView::content() const {
    // Looks through both stacks: the inbox if it is up, otherwise the list or the placeholder
    // shown within the resource page.
    if (m_detail->currentWidget() != m_resourcePage) return m_detail->currentWidget();
    return m_content->currentWidget();
}

void LibraryView::refreshBadges() {
    // One pass over each query for all six counts, in the order of sidebarSections().
    int counts[6] = {int(m_resources->rowCount())};
    // Needs the status values to run from 0 in the order to study, in progress, done, so that they
    // land at 1 to 3. Five resources, three to study and two done, give 5, 3, 0, 2; one open
    // lookup then makes it 5, 3, 0, 2, 0, 1.
    for (const Record* r : m_resources->records())
        ++counts[1 + int(static_cast<const Resource*>(r)->status())];
    for (const Record* r : m_captures->records()) {
        const auto* c = static_cast<const CaptureItem*>(r);
        if (!c->isDone()) ++counts[c->kindRaw() == QLatin1String("lookup") ? 5 : 4];
    }
    for (int row = 0; row < m_sections->rowCount(); ++row) {
        QStandardItem* item = m_sections->item(row);
        if (item->data(HeaderRole).toBool()) continue;
        const int count = counts[item->data(SectionRole).toInt()];
        // Written only when it differs, because setData makes the sidebar update the row. A badge
        // that was never set reads as 0.
        if (item->data(BadgeRole).toInt() != count) item->setData(count, BadgeRole);
    }
}

void LibraryView::refresh() {
    const bool inbox = m_section && m_section->kind == LibrarySection::Kind::captures;
    if (inbox) {
        if (!m_inbox || m_inbox->kind() != m_section->captureKind) {
            // The old inbox takes its Clear button with it, even out of the toolbar, so two of
            // them never stand there at once.
            delete m_inbox;
            m_inbox = new CaptureInbox(m_section->captureKind, m_detail);
            m_detail->addWidget(m_inbox);
            // The header shows the inbox's title, count and button, as it shows a section's.
            m_inbox->setHeaderShown(false);
            m_toolbar->insertWidget(1, m_inbox->clearButton(), 0, Qt::AlignVCenter);
            connect(m_inbox, &CaptureInbox::countsChanged, this, [this] {
                // The inbox stays alive behind the resource page and goes on counting; the test
                // keeps it from writing over that page's subtitle.
                if (m_detail->currentWidget() == m_inbox) m_subtitle->setText(m_inbox->subtitle());
            });
        }
        m_detail->setCurrentWidget(m_inbox);
        m_inbox->clearButton()->show();
        m_title->setText(m_inbox->title());
        m_subtitle->setText(m_inbox->subtitle());
    } else {
        const std::optional<ResourceStatus> status =
            m_section && m_section->kind == LibrarySection::Kind::status ? std::optional(m_section->status)
                                                                         : std::nullopt;
        // The filter comes first, because subtitle() and the choice of page below read the
        // filtered row count.
        m_filtered->setStatusFilter(status);
        m_detail->setCurrentWidget(m_resourcePage);
        // The button sits in the toolbar, so leaving the inbox's page does not hide it.
        if (m_inbox) m_inbox->clearButton()->hide();
        m_title->setText(sectionTitle());
        m_subtitle->setText(subtitle());
        // The total is tested before the filtered count: in an empty store even the Done section
        // shows the start page, while five resources with none of them done lead to "Nothing in
        // “Done”".
        if (m_resources->rowCount() == 0) {
            m_content->setCurrentWidget(m_startPlaceholder);
        } else if (m_filtered->rowCount() == 0) {
            m_emptyTitle->setText(QStringLiteral("Nothing in “") + sectionTitle() + QStringLiteral("”"));
            m_content->setCurrentWidget(m_emptyPlaceholder);
        } else {
            m_content->setCurrentWidget(m_list);
        }
    }
    refreshBadges();
}

QMenu* LibraryView::rowMenu(Resource* resource) {
    // The store can change while the menu is open; the actions test this pointer, which turns null
    // when the resource is destroyed. The resource passed in must not be null, as its status is
    // read right away for the check mark.
    QPointer<Resource> target(resource);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Open"), this, [target] {
        if (target) AppState::shared().open(target);
    });
    menu->addSeparator();
    QMenu* mark = menu->addMenu(QStringLiteral("Mark As"));
    for (ResourceStatus s : allResourceStatuses()) {
        QAction* a = mark->addAction(statusLabel(s), this, [target, s] {
            if (target) setStatus(s, target);
        });
        // The current status carries the menu's check mark.
        a->setCheckable(true);
        a->setChecked(resource->status() == s);
    }
    menu->addAction(QStringLiteral("Rename…"), this, [this, target] {
        if (target) beginRename(target);
    });
    menu->addAction(QStringLiteral("Export Markdown…"), this, [target] {
        if (target) exportMarkdown(target);
    });
    menu->addSeparator();
    menu->addAction(symbolIcon(QStringLiteral("trash")), QStringLiteral("Delete…"), this, [this, target] {
        if (target) beginDelete(target);
    });
    return menu;
}

void LibraryView::beginRename(Resource* resource) {
    // The resource must exist now, for its title; the guarded pointer covers the time the dialog
    // is up, since open() does not wait.
    QPointer<Resource> target(resource);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->setWindowTitle(QStringLiteral("Rename Resource"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = plainLabel(QStringLiteral("Rename Resource"), dialog);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    layout->addWidget(heading);
    auto* field = new QLineEdit(resource->title(), dialog);
    field->setPlaceholderText(QStringLiteral("Title"));
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    rename->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, target] {
        // The dialog closes in either case: a blank title is dropped by commitRename and the old
        // one stays.
        commitRename(target, field->text());
        dialog->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->open();
}

void LibraryView::beginDelete(Resource* resource) {
    QPointer<Resource> target(resource);
    const QString title = QStringLiteral("Delete “") + resource->title() + QStringLiteral("”?");
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("deleteDialog"));
    // The resource's title is part of the text and may hold characters that would be read as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        QStringLiteral("Its notes, highlights and snips will be deleted too. This can’t be undone."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* del = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // Tied to this one button's click, so Cancel, Escape or closing the box deletes nothing.
    connect(del, &QPushButton::clicked, this, [target] {
        if (target) confirmDelete(target);
    });
    box->open();
}

void LibraryView::presentAddURL() {
    // The flag may have changed to false, or a sheet may be up already; both cases end here.
    if (!AppState::shared().showAddURL() || m_sheet) return;
    m_sheet = new AddURLSheet(this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted on accept and on cancel alike. Putting the flag back makes the next request a change
    // from false to true again.
    connect(m_sheet, &QDialog::finished, this, [] { AppState::shared().setShowAddURL(false); });
    m_sheet->open();
}

void LibraryView::setDropTargeted(bool targeted) {
    m_dropTargeted = targeted;
    // Takes the page's present size on each call, and is then raised above the stack that fills
    // the page.
    m_dropOverlay->setGeometry(m_resourcePage->rect());
    m_dropOverlay->setVisible(targeted);
    m_dropOverlay->raise();
}

void LibraryView::dragEnterEvent(QDragEnterEvent* event) {
    const bool onList = m_detail->currentWidget() == m_resourcePage;
    // Any URL is let in; addToLibrary sorts out after the drop what can be added. Without the
    // acceptance here Qt sends no drop event for this drag.
    if (onList && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDropTargeted(true);
    }
}

void LibraryView::dragLeaveEvent(QDragLeaveEvent*) {
    setDropTargeted(false);
}

void LibraryView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the frame is taken down here.
    setDropTargeted(false);
    // A result of 0 means that nothing was taken, and the drag's source learns that the drop was
    // refused. PDFs count before their copies are done, so an accepted drop does not mean that
    // each file ends up in the library.
    if (m_detail->currentWidget() == m_resourcePage && addToLibrary(event->mimeData()->urls()) > 0)
        event->acceptProposedAction();
    else
        event->ignore();
}
