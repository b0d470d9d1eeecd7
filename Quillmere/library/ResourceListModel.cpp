#include "library/ResourceListModel.h"

#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"

#include <algorithm>

ResourceListModel::ResourceListModel(LiveQuery* query, QObject* parent)
    : QAbstractListModel(parent), m_query(query) {
    connect(query, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            insert(static_cast<Resource*>(m_query->recordAt(row)));
    });
    // Handled before the removal, while recordAt can still turn the query's row numbers into
    // records. A record that the filter keeps out has no row here and is skipped.
    connect(query, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    const int at = int(m_rows.indexOf(m_query->recordAt(row)));
                    if (at < 0) continue;
                    beginRemoveRows({}, at, at);
                    m_rows.removeAt(at);
                    endRemoveRows();
                }
            });
    connect(query, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    reconsider(static_cast<Resource*>(m_query->recordAt(row)));
            });
    // These signals can change the query's own order, which decides between equal recencies, so
    // the list is sorted afresh.
    connect(query, &QAbstractItemModel::modelReset, this, &ResourceListModel::rebuild);
    connect(query, &QAbstractItemModel::layoutChanged, this, &ResourceListModel::rebuild);
    connect(query, &QAbstractItemModel::rowsMoved, this, &ResourceListModel::rebuild);
    rebuild();
}

void ResourceListModel::setStatusFilter(std::optional<ResourceStatus> status) {
    if (status == m_status) return;
    m_status = status;
    rebuild();
}

int ResourceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ResourceListModel::data(const QModelIndex& index, int role) const {
    Resource* r = index.isValid() ? m_rows.value(index.row()) : nullptr;
    if (!r) return {};
    if (role == LiveQuery::RecordRole) return QVariant::fromValue(static_cast<QObject*>(r));
    if (role == Qt::DisplayRole) return r->title();
    return {};
}

qint64 ResourceListModel::recency(const Resource* r) {
    return r->lastOpenedAt().value_or(r->createdAt()).toMSecsSinceEpoch();
}

bool ResourceListModel::accepts(const Resource* r) const {
    return r && (!m_status || r->status() == *m_status);
}

bool ResourceListModel::before(const Resource* a, const Resource* b) const {
    const qint64 ka = recency(a), kb = recency(b);
    if (ka != kb) return ka > kb;
    // Equal recencies keep the query's order (rare, so its linear look-up does not matter).
    return m_query->records().indexOf(a) < m_query->records().indexOf(b);
}

// Binary search for the first row that r should precede. With keys 50, 40, 20 and a new key 30,
// the test holds for 50 and 40 and fails at 20, giving row 2. r itself must not be in m_rows, as
// its old position could break the sorting the search relies on.
int ResourceListModel::insertionRow(const Resource* r) const {
    const auto at = std::partition_point(m_rows.cbegin(), m_rows.cend(),
                                         [&](const Resource* other) { return !before(r, other); });
    return int(at - m_rows.cbegin());
}

void ResourceListModel::rebuild() {
    beginResetModel();
    // Keys once per resource; the stable sort keeps the query's order among equal keys.
    QList<std::pair<qint64, Resource*>> keyed;
    keyed.reserve(m_query->rowCount());
    for (Record* record : m_query->records()) {
        auto* r = static_cast<Resource*>(record);
        if (accepts(r)) keyed.append({recency(r), r});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    m_rows.clear();
    m_rows.reserve(keyed.size());
    for (const auto& [key, r] : keyed)
        m_rows.append(r);
    endResetModel();
}

void ResourceListModel::insert(Resource* r) {
    if (!accepts(r) || m_rows.contains(r)) return;
    const int row = insertionRow(r);
    beginInsertRows({}, row, row);
    m_rows.insert(row, r);
    endInsertRows();
}

void ResourceListModel::reconsider(Resource* r) {
    const int at = int(m_rows.indexOf(r));
    if (!accepts(r)) {
        if (at < 0) return;
        beginRemoveRows({}, at, at);
        m_rows.removeAt(at);
        endRemoveRows();
        return;
    }
    if (at < 0) {
        insert(r);
        return;
    }
    // The other rows are still in order, so comparing r with its two neighbours is enough to tell
    // whether it must move.
    const bool inPlace =
        (at == 0 || !before(r, m_rows[at - 1])) && (at == m_rows.size() - 1 || !before(m_rows[at + 1], r));
    if (!inPlace) {
        // r is taken out for the search and put back at once, because beginMoveRows must see the
        // list as the views know it. Moving from 0 to 2 passes 3, since r still occupies a row
        // above the target; moving from 3 to 0 passes 0.
        m_rows.removeAt(at);
        const int to = insertionRow(r);
        m_rows.insert(at, r);
        // beginMoveRows names the row before which it lands in the list as it is now.
        if (beginMoveRows({}, at, at, {}, to > at ? to + 1 : to)) {
            m_rows.move(at, to);
            endMoveRows();
        }
        // The move alone doesn't tell views that the resource's contents changed, so its new row
        // is also reported.
        const QModelIndex moved = index(to);
        Q_EMIT dataChanged(moved, moved);
        return;
    }
    const QModelIndex changed = index(at);
    Q_EMIT dataChanged(changed, changed);
}
