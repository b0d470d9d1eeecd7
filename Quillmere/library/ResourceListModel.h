#pragma once

#include "model/Enums.h"

#include <QAbstractListModel>
#include <optional>

class LiveQuery;
class Resource;

// The resources of one Library section in display order: the rows of a live query of resources (newest
// created first), kept to one status when a filter is set, latest recency first (last opened, else
// created), equal recencies in the query's order. It follows the query row by row: a changed resource
// moves, comes or goes on its own, and only a new filter sorts the whole list again.
class ResourceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ResourceListModel(LiveQuery* query, QObject* parent = nullptr);

    std::optional<ResourceStatus> statusFilter() const { return m_status; }
    void setStatusFilter(std::optional<ResourceStatus> status);

    const QList<Resource*>& resources() const { return m_rows; }
    Resource* resourceAt(int row) const { return m_rows.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    // LiveQuery::RecordRole gives the resource; the display role its title.
    QVariant data(const QModelIndex& index, int role) const override;

    // The sort key: lastOpenedAt when set, else createdAt, in milliseconds.
    static qint64 recency(const Resource* resource);

private:
    bool accepts(const Resource* resource) const;
    bool before(const Resource* a, const Resource* b) const;
    int insertionRow(const Resource* resource) const;
    void rebuild();
    void insert(Resource* resource);
    void reconsider(Resource* resource);

    LiveQuery* m_query;
    std::optional<ResourceStatus> m_status;
    QList<Resource*> m_rows;
};
