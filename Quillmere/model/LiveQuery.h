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
    // Rows run by a number read from each record, ascending or descending; records with equal keys keep
    // the store's order. Keys are read once per record and kept beside the rows, so building a large
    // query and placing a changed record compare plain numbers. No key: the store's order.
    struct Order {
        std::function<qint64(const Record*)> key;
        bool descending = false;
    };

    LiveQuery(ModelContext* context, RecordType type, Predicate predicate, Order order,
              QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Record* recordAt(int row) const { return m_rows.value(row); }
    const QList<Record*>& records() const { return m_rows; }

    // Common orders.
    static Order newestFirst(); // createdAt descending
    static Order oldestFirst(); // createdAt ascending

    enum Roles { RecordRole = Qt::UserRole + 1 };

private:
    void reconsider(Record* record);
    void take(Record* record);
    void sortRows();
    // Where a record with this key goes: after the rows whose keys equal it.
    int insertionRow(qint64 key) const;
    bool before(qint64 a, qint64 b) const { return m_order.descending ? a > b : a < b; }

    ModelContext* m_context;
    RecordType m_type;
    Predicate m_predicate;
    Order m_order;
    QList<Record*> m_rows;
    QList<qint64> m_keys; // m_order.key of each row, as last read
};
