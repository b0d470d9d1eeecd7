#include "library/CaptureInbox.h"

#include "app/Icons.h"
#include "app/Shortcuts.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "notes/EmptyStateView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

bool isLookup(const Record* r) {
    return static_cast<const CaptureItem*>(r)->kindRaw() == QLatin1String("lookup");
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
    auto* rowsHost = new QWidget(m_list);
    rowsHost->setBackgroundRole(QPalette::Base);
    rowsHost->setAutoFillBackground(true);
    m_rows = new QVBoxLayout(rowsHost);
    m_rows->setContentsMargins(16, 8, 16, 8);
    m_rows->setSpacing(2);
    m_rows->addStretch(1);
    m_list->setWidget(rowsHost);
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
        connect(m_query, signal, this, &CaptureInbox::rebuildRows);
        connect(m_query, signal, this, &CaptureInbox::refresh);
    }
    connect(m_query, &QAbstractItemModel::dataChanged, this, &CaptureInbox::refresh);
    rebuildRows();
    refresh();
}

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
    return QStringLiteral("%1 open").arg(openCount());
}

void CaptureInbox::refresh() {
    m_subtitle->setText(subtitle());
    m_clear->setEnabled(completedCount() > 0);
    m_content->setCurrentWidget(m_query->rowCount() == 0 ? m_placeholder : static_cast<QWidget*>(m_list));
    Q_EMIT countsChanged();
}

QList<CaptureRow*> CaptureInbox::rows() const {
    QList<CaptureRow*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* row = qobject_cast<CaptureRow*>(m_rows->itemAt(i)->widget())) out.append(row);
    return out;
}

void CaptureInbox::rebuildRows() {
    for (CaptureRow* row : rows())
        row->deleteLater();
    for (CaptureRow* row : rows())
        m_rows->removeWidget(row);
    int at = 0;
    for (Record* r : m_query->records())
        m_rows->insertWidget(at++, new CaptureRow(static_cast<CaptureItem*>(r), true, m_list->widget()));
}

void CaptureInbox::clearCompleted() {
    ModelContext* context = mainContext();
    if (!context) return;
    const QList<Record*> rows = m_query->records();
    for (Record* r : rows)
        if (static_cast<CaptureItem*>(r)->isDone()) context->remove(r);
}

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
