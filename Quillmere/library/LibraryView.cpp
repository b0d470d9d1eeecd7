#include "library/LibraryView.h"

#include "notes/Export.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "library/AddResources.h"
#include "library/AddURLSheet.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/URLImport.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

size_t qHash(const LibrarySection& s, size_t seed) {
    return qHashMulti(seed, int(s.kind), s.kind == LibrarySection::Kind::status ? int(s.status) : 0,
                      s.kind == LibrarySection::Kind::captures ? int(s.captureKind) : 0);
}

namespace {

Resource* resourceAt(const QModelIndex& index) {
    return qobject_cast<Resource*>(index.data(LiveQuery::RecordRole).value<QObject*>());
}

QString kindLabel(const Resource* r) {
    switch (r->kind()) {
    case ResourceKind::pdf:
        return QStringLiteral("PDF");
    case ResourceKind::youtube:
        return QStringLiteral("YouTube");
    case ResourceKind::web:
        return QStringLiteral("Web");
    }
    return {};
}

QString statusLabel(ResourceStatus s) {
    switch (s) {
    case ResourceStatus::toStudy:
        return QStringLiteral("To Study");
    case ResourceStatus::inProgress:
        return QStringLiteral("In Progress");
    case ResourceStatus::done:
        return QStringLiteral("Done");
    }
    return {};
}

// One row: title, then kind, status and progress; everything drawn as plain text.
class ResourceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), option.fontMetrics.height() * 2 + 18);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Resource* r = resourceAt(index);
        if (!r) return;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const QRect box = option.rect.adjusted(14, 7, -14, -7);
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString title = QFontMetrics(bold).elidedText(r->title(), Qt::ElideRight, box.width());
        p->drawText(box, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine, title);
        p->setFont(option.font);
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        const QString line = kindLabel(r) + QStringLiteral(" · ") + statusLabel(r->status()) +
                             QStringLiteral(" · ") + percentText(r->progress());
        p->drawText(box, Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine, line);
        p->restore();
    }
};

} // namespace

void LibraryView::setStatus(ResourceStatus status, Resource* resource) {
    if (!resource) return;
    resource->setStatusRaw(rawValue(status));
    if (status == ResourceStatus::done) resource->setProgress(1);
}

void LibraryView::commitRename(Resource* resource, const QString& newTitle) {
    const QString title = newTitle.trimmed();
    if (resource && !title.isEmpty()) resource->setTitle(title);
}

void LibraryView::confirmDelete(Resource* resource) {
    if (!resource) return;
    deleteFiles(resource);
    if (ModelContext* context = mainContext()) context->remove(resource);
}

LibraryView::LibraryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("library"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16)); // as the Workspace toolbar
    auto* heading = new QLabel(QStringLiteral("Library"), bar);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    heading->setFont(hf);
    heading->setContentsMargins(10, 4, 10, 4);
    bar->addWidget(heading);
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QAction* addPDF = bar->addAction(symbolIcon(QStringLiteral("plus")), QStringLiteral("Add PDF…"));
    connect(addPDF, &QAction::triggered, this, [] { addPDFs(); });
    QAction* addURL =
        bar->addAction(symbolIcon(QStringLiteral("link")), QStringLiteral("Add YouTube or Web URL…"));
    connect(addURL, &QAction::triggered, this, [] { AppState::shared().setShowAddURL(true); });
    layout->addWidget(bar);

    m_query = new LiveQuery(mainContext(), RecordType::Resource, {}, LiveQuery::newestFirst(), this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("resourceList"));
    m_list->setModel(m_query);
    m_list->setItemDelegate(new ResourceDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    connect(m_list, &QListView::activated, this, [](const QModelIndex& index) {
        if (Resource* r = resourceAt(index)) AppState::shared().open(r);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &LibraryView::contextMenu);
    layout->addWidget(m_list, 1);

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setText(QStringLiteral(
        "Your Library is empty\n\nAdd a PDF, a YouTube video or a web article to start studying."));
    layout->addWidget(m_empty, 1);
    auto refreshEmpty = [this] {
        const bool empty = m_query->rowCount() == 0;
        m_empty->setVisible(empty);
        m_list->setVisible(!empty);
    };
    connect(m_query, &QAbstractItemModel::rowsInserted, this, refreshEmpty);
    connect(m_query, &QAbstractItemModel::rowsRemoved, this, refreshEmpty);
    refreshEmpty();

    auto* paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, this, [] { addFromPasteboard(); });
    connect(&AppState::shared(), &AppState::showAddURLChanged, this, &LibraryView::presentAddURL);
    if (AppState::shared().showAddURL())
        QMetaObject::invokeMethod(this, &LibraryView::presentAddURL, Qt::QueuedConnection);
}

void LibraryView::presentAddURL() {
    if (!AppState::shared().showAddURL() || m_sheet) return;
    m_sheet = new AddURLSheet(this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QDialog::finished, this, [] { AppState::shared().setShowAddURL(false); });
    m_sheet->open();
}

void LibraryView::contextMenu(const QPoint& pos) {
    Resource* r = resourceAt(m_list->indexAt(pos));
    if (!r) return;
    QPointer<Resource> target(r);
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open"), this, [target] {
        if (target) AppState::shared().open(target);
    });
    menu.addAction(QStringLiteral("Rename…"), this, [this, target] {
        if (!target) return;
        bool ok = false;
        const QString title = QInputDialog::getText(this, QStringLiteral("Rename"), QStringLiteral("Title"),
                                                    QLineEdit::Normal, target->title(), &ok);
        if (ok && target) commitRename(target, title);
    });
    QMenu* status = menu.addMenu(QStringLiteral("Status"));
    for (ResourceStatus s : allResourceStatuses()) {
        QAction* a = status->addAction(statusLabel(s), this, [target, s] {
            if (target) setStatus(s, target);
        });
        a->setCheckable(true);
        a->setChecked(r->status() == s);
    }
    menu.addAction(QStringLiteral("Export Markdown…"), this, [target] {
        if (target) exportMarkdown(target);
    });
    menu.addSeparator();
    menu.addAction(symbolIcon(QStringLiteral("trash")), QStringLiteral("Delete…"), this, [this, target] {
        if (!target) return;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete “%1”?").arg(target->title()),
                        QStringLiteral("This can’t be undone."), QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);
        QPushButton* del = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        box.exec();
        if (box.clickedButton() == del && target) confirmDelete(target);
    });
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

void LibraryView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void LibraryView::dropEvent(QDropEvent* event) {
    if (addToLibrary(event->mimeData()->urls()) > 0)
        event->acceptProposedAction();
    else
        event->ignore();
}
