#include "model/LiveQuery.h"

#include "model/Store.h"

#include <algorithm>

LiveQuery::LiveQuery(ModelContext* context, RecordType type, Predicate predicate, LessThan lessThan,
                     QObject* parent)
    : QAbstractListModel(parent), m_context(context), m_type(type), m_predicate(std::move(predicate)),
      m_lessThan(std::move(lessThan)) {
    for (Record* r : context->all(type)) {
        if (!m_predicate || m_predicate(r)) m_rows.append(r);
    }
    if (m_lessThan) std::stable_sort(m_rows.begin(), m_rows.end(), m_lessThan);
    connect(context, &ModelContext::inserted, this, [this](Record* r) {
        if (r->recordType() == m_type) reconsider(r);
    });
    connect(context, &ModelContext::recordChanged, this, [this](Record* r, int) {
        if (r->recordType() == m_type) reconsider(r);
    });
    connect(context, &ModelContext::removed, this, [this](Record* r) { take(r); });
}

int LiveQuery::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LiveQuery::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    if (role == RecordRole) return QVariant::fromValue(static_cast<QObject*>(m_rows[index.row()]));
    return {};
}

int LiveQuery::insertionRow(Record* record) const {
    if (!m_lessThan) return int(m_rows.size());
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), record, m_lessThan);
    return int(it - m_rows.begin());
}

void LiveQuery::take(Record* record) {
    const int row = int(m_rows.indexOf(record));
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void LiveQuery::reconsider(Record* record) {
    const bool wanted = !m_predicate || m_predicate(record);
    const int row = int(m_rows.indexOf(record));
    if (!wanted) {
        take(record);
        return;
    }
    if (row >= 0) {
        // Still wanted: move it when its sort key changed, else report the changed row.
        const bool inOrder =
            !m_lessThan || ((row == 0 || !m_lessThan(record, m_rows[row - 1])) &&
                            (row == m_rows.size() - 1 || !m_lessThan(m_rows[row + 1], record)));
        if (inOrder) {
            Q_EMIT dataChanged(index(row), index(row));
            return;
        }
        take(record);
    }
    const int at = insertionRow(record);
    beginInsertRows({}, at, at);
    m_rows.insert(at, record);
    endInsertRows();
}

namespace {
// createdAt, or startedAt for a focus session.
int createdAtField(const Record* r) {
    switch (r->recordType()) {
    case RecordType::Resource:
        return Resource::CreatedAt;
    case RecordType::Highlight:
        return Highlight::CreatedAt;
    case RecordType::Snip:
        return Snip::CreatedAt;
    case RecordType::CaptureItem:
        return CaptureItem::CreatedAt;
    case RecordType::FocusSession:
        return FocusSession::StartedAt;
    case RecordType::WhitelistPreset:
        return WhitelistPreset::CreatedAt;
    }
    return 0;
}

// The creation time in milliseconds, read in place: sorting a large query compares it many times.
qint64 createdMsecs(const Record* r) {
    const QVariant& value = r->backingData()[createdAtField(r)];
    return value.typeId() == QMetaType::QDateTime
               ? static_cast<const QDateTime*>(value.constData())->toMSecsSinceEpoch()
               : value.toDateTime().toMSecsSinceEpoch();
}
} // namespace

LiveQuery::LessThan LiveQuery::newestFirst() {
    return [](const Record* a, const Record* b) { return createdMsecs(a) > createdMsecs(b); };
}

LiveQuery::LessThan LiveQuery::oldestFirst() {
    return [](const Record* a, const Record* b) { return createdMsecs(a) < createdMsecs(b); };
}
