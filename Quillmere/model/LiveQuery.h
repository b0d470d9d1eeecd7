#pragma once

#include "model/Models.h"

#include <QAbstractListModel>

#include <functional>

class ModelContext;

// A live, sorted list of one record class that follows inserts, deletes and field changes by itself.
class LiveQuery : public QAbstractListModel {
    Q_OBJECT
public:
    using Predicate = std::function<bool(const Record*)>;
    using LessThan = std::function<bool(const Record*, const Record*)>;

    LiveQuery(ModelContext* context, RecordType type, Predicate predicate, LessThan lessThan,
              QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Record* recordAt(int row) const { return m_rows.value(row); }
    const QList<Record*>& records() const { return m_rows; }

    // Common orders.
    static LessThan newestFirst(); // createdAt descending
    static LessThan oldestFirst(); // createdAt ascending

    enum Roles { RecordRole = Qt::UserRole + 1 };

private:
    void reconsider(Record* record);
    void take(Record* record);
    int insertionRow(Record* record) const;

    ModelContext* m_context;
    RecordType m_type;
    Predicate m_predicate;
    LessThan m_lessThan;
    QList<Record*> m_rows;
};
