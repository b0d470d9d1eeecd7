/*
 * Keeps the records of one type that pass a predicate in a sorted Qt list model and follows the
 * context's changes. The constructor reads the records once, sorts them and then connects to the
 * context's signals; from there reconsider and take apply each change and announce it to views.
 * m_rows and m_keys run in parallel and must change together. m_keys must stay sorted, because
 * insertionRow searches it by halves.
 */
#include "model/LiveQuery.h"

#include "model/Store.h"

#include <algorithm>
#include <numeric>
#include <vector>

LiveQuery::LiveQuery(ModelContext* context, RecordType type, Predicate predicate, Order order,
                     QObject* parent)
    : QAbstractListModel(parent), m_context(context), m_type(type), m_predicate(std::move(predicate)),
      m_order(std::move(order)) {
    const QList<Record*> all = context->all(type);
    m_rows.reserve(all.size());
    m_keys.reserve(all.size());
    // One pass over the records: reading a large store walks memory, once is enough.
    for (Record* r : all) {
        // An empty predicate accepts every record of the type.
        if (m_predicate && !m_predicate(r)) continue;
        m_rows.append(r);
        // Without a key function a 0 is stored, so both lists keep the same length.
        m_keys.append(m_order.key ? m_order.key(r) : 0);
    }
    sortRows();
    // Passing this as the receiver makes Qt drop the connections when the query is destroyed. The
    // type is tested before the predicate, which expects records of m_type only.
    connect(context, &ModelContext::inserted, this, [this](Record* r) {
        if (r->recordType() == m_type) reconsider(r);
    });
    connect(context, &ModelContext::recordChanged, this, [this](Record* r, int) {
        if (r->recordType() == m_type) reconsider(r);
    });
    // Needs no type test: a record that is not among the rows is ignored by take.
    connect(context, &ModelContext::removed, this, [this](Record* r) { take(r); });
}

// Emits no model signals, so it belongs in the constructor, before a view can be attached.
void LiveQuery::sortRows() {
    if (!m_order.key) return;
    const qsizetype n = m_rows.size();
    const qint64* keys = m_keys.constData();
    // Records mostly come in the order they were made: an ascending run needs no sorting, and the
    // descending order takes it backwards, one run of equal keys at a time.
    const bool ascending = std::is_sorted(keys, keys + n);
    if (ascending && !m_order.descending) return;
    std::vector<qsizetype> order(static_cast<size_t>(n));
    // Keys 1, 2, 2, 3 give the order 3, 1, 2, 0. A plain reversal would give 3, 2, 1, 0 and swap
    // the two records of key 2.
    if (ascending) {
        size_t out = 0;
        for (qsizetype end = n; end > 0;) {
            qsizetype start = end - 1;
            while (start > 0 && keys[start - 1] == keys[end - 1])
                --start;
            for (qsizetype i = start; i < end; ++i)
                order[out++] = i;
            end = start;
        }
    } else {
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(),
                         [this, keys](qsizetype a, qsizetype b) { return before(keys[a], keys[b]); });
    }
    // New lists are filled first because keys points into m_keys, which must stay intact until the
    // last read.
    QList<Record*> sortedRows(n);
    QList<qint64> sortedKeys(n);
    for (qsizetype i = 0; i < n; ++i) {
        sortedRows[i] = m_rows.at(order[size_t(i)]);
        sortedKeys[i] = keys[order[size_t(i)]];
    }
    m_rows = std::move(sortedRows);
    m_keys = std::move(sortedKeys);
}

int LiveQuery::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LiveQuery::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    if (role == RecordRole) return QVariant::fromValue(static_cast<QObject*>(m_rows[index.row()]));
    return {};
}

// With ascending keys 10, 20, 20, 30 a new key of 20 gets row 3.
int LiveQuery::insertionRow(qint64 key) const {
    if (!m_order.key) return int(m_rows.size());
    const auto it = std::upper_bound(m_keys.cbegin(), m_keys.cend(), key,
                                     [this](qint64 a, qint64 b) { return before(a, b); });
    return int(it - m_keys.cbegin());
}

void LiveQuery::take(Record* record) {
    const int row = int(m_rows.indexOf(record));
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    m_keys.removeAt(row);
    endRemoveRows();
}

// Serves inserts and changes alike: a record not listed yet has row -1 and goes straight to the
// insertion.
void LiveQuery::reconsider(Record* record) {
    const bool wanted = !m_predicate || m_predicate(record);
    const int row = int(m_rows.indexOf(record));
    if (!wanted) {
        take(record);
        return;
    }
    // Without a key function this equals the stored 0, so a listed record always stays in place.
    const qint64 key = m_order.key ? m_order.key(record) : 0;
    if (row >= 0) {
        // Still wanted: report the changed row in place while its key keeps it strictly between its
        // neighbours; else it moves, after the records of an equal key.
        const bool inPlace = key == m_keys[row] ||
                             ((row == 0 || before(m_keys[row - 1], key)) &&
                              (row == m_rows.size() - 1 || before(key, m_keys[row + 1])));
        // With keys 10, 20, 30 the middle record may become 25 and stay; at 30 it fails the strict
        // comparison and moves to the end.
        if (inPlace) {
            m_keys[row] = key;
            Q_EMIT dataChanged(index(row), index(row));
            return;
        }
        take(record);
    }
    // Searched after take, so the old row no longer counts: when 10 in 10, 20, 30 becomes 25, the
    // row is 1, not 2.
    const int at = insertionRow(key);
    beginInsertRows({}, at, at);
    m_rows.insert(at, record);
    m_keys.insert(at, key);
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

// The creation time in milliseconds, read in place.
qint64 createdMsecs(const Record* r) {
    const QVariant& value = r->backingData()[createdAtField(r)];
    // A value stored as a QDateTime is read through its pointer, without a copy; a value of
    // another type is converted first.
    return value.typeId() == QMetaType::QDateTime
               ? static_cast<const QDateTime*>(value.constData())->toMSecsSinceEpoch()
               : value.toDateTime().toMSecsSinceEpoch();
}
} // namespace

LiveQuery::Order LiveQuery::newestFirst() {
    return {createdMsecs, true};
}

LiveQuery::Order LiveQuery::oldestFirst() {
    return {createdMsecs, false};
}
