// labels: unit
#include "library/ResourceListModel.h"
#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

// The section list follows its live query change by change; after every change it must read as the
// whole list sorted afresh: recency (last opened, else created) latest first, ties in the query's order.
class TestResourceListModel : public QObject {
    Q_OBJECT

    static QDateTime base() { return QDateTime(QDate(2026, 11, 1), QTime(9, 0), Qt::UTC); }

    // The order as defined, from the query's rows.
    static QList<Resource*> expected(const LiveQuery& query, std::optional<ResourceStatus> status) {
        // Computes the right answer the simple way, filtering and sorting from scratch, without
        // using the model under test.
        QList<Resource*> rows;
        for (Record* record : query.records()) {
            auto* r = static_cast<Resource*>(record);
            // Compares the interpreted status, not the raw word, so a resource with the unknown
            // word "someday" lands in the section its status() names.
            if (!status || r->status() == *status) rows.append(r);
        }
        // The sort must be stable: resources of equal recency keep the query's order, which
        // std::sort would not promise.
        std::stable_sort(rows.begin(), rows.end(), [](const Resource* a, const Resource* b) {
            return a->lastOpenedAt().value_or(a->createdAt()) > b->lastOpenedAt().value_or(b->createdAt());
        });
        return rows;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
    }

    void followsChangesAsAFreshSort_data() {
        QTest::addColumn<int>("filter"); // -1: all resources
        QTest::newRow("All Resources") << -1;
        QTest::newRow("To Study") << int(ResourceStatus::toStudy);
        QTest::newRow("In Progress") << int(ResourceStatus::inProgress);
        QTest::newRow("Done") << int(ResourceStatus::done);
    }
    // Makes 400 random changes and compares the model with a fresh sort after each, so a wrong
    // step is caught where it happens and not at the end.
    void followsChangesAsAFreshSort() {
        QFETCH(int, filter);
        // The number -1 stands for no filter; other numbers are converted back to the status.
        const std::optional<ResourceStatus> status =
            filter < 0 ? std::nullopt : std::optional(ResourceStatus(filter));
        ModelContext* context = mainContext();
        const QStringList statuses = {"toStudy", "inProgress", "done", "someday"};
        // The seed depends only on the filter, so each data row repeats the same sequence on every
        // run. Adding 2 keeps it positive: -1 gives 1.
        QRandomGenerator random(uint(filter + 2));
        // Few distinct minutes, so equal recencies and equal creation times come up often.
        auto someTime = [&] { return base().addSecs(60 * qint64(random.bounded(12))); };
        auto add = [&] {
            auto* r = new Resource(QStringLiteral("R%1").arg(random.generate()), ResourceKind::pdf);
            r->setCreatedAt(someTime());
            r->setStatusRaw(statuses[random.bounded(4)]);
            // About half of the resources are never opened, so both sources of recency get mixed
            // in one list.
            if (random.bounded(2)) r->setLastOpenedAt(someTime());
            QVERIFY(context->insert(r));
        };
        // These exist before the query does and test the initial filling; later ones reach the
        // model as changes.
        for (int i = 0; i < 20; ++i)
            add();

        LiveQuery query(context, RecordType::Resource, {}, LiveQuery::newestFirst());
        ResourceListModel model(&query);
        model.setStatusFilter(status);
        // Checks with every signal that the model keeps the rules of QAbstractItemModel and
        // reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.resources(), expected(query, status));

        for (int step = 0; step < 400; ++step) {
            const QList<Record*> all = context->all(RecordType::Resource);
            // The list is never empty here: it starts with 20 and the removal below stops at 5, so
            // the random bound is at least 1.
            auto* r = static_cast<Resource*>(all.value(int(random.bounded(quint32(all.size())))));
            switch (random.bounded(6)) {
            case 0: // opened
                r->setLastOpenedAt(someTime());
                break;
            case 1:
                r->setLastOpenedAt(std::nullopt);
                break;
            case 2:
                // Under a filter this can make the resource enter or leave the list, not just stay
                // where it is.
                r->setStatusRaw(statuses[random.bounded(4)]);
                break;
            case 3: // moves in the query too
                r->setCreatedAt(someTime());
                break;
            case 4:
                add();
                break;
            case 5:
                if (all.size() > 5) context->remove(r);
                break;
            }
            QCOMPARE(model.rowCount(), expected(query, status).size());
            QCOMPARE(model.resources(), expected(query, status));
        }
        // The context is shared with the next data row, so it is emptied here. The model is still
        // attached and has to follow each removal down to 0 rows.
        for (Record* r : context->all(RecordType::Resource))
            context->remove(r);
        QCOMPARE(model.rowCount(), 0);
    }

    // A resource that moves keeps its row's identity: the view's current row follows it.
    void openedResourceMovesWithItsIndex() {
        ModelContext* context = mainContext();
        QList<Resource*> made;
        for (int i = 0; i < 4; ++i) {
            auto* r = new Resource(QStringLiteral("R%1").arg(i), ResourceKind::web);
            r->setCreatedAt(base().addDays(i));
            QVERIFY(context->insert(r));
            made << r;
        }
        LiveQuery query(context, RecordType::Resource, {}, LiveQuery::newestFirst());
        ResourceListModel model(&query);
        // The newest comes first, so R0, created on day 0, is in the last of the four rows.
        QCOMPARE(model.resourceAt(3), made[0]);
        // A persistent index is updated by the model's move signals. After a reset, or a removal
        // and new insertion, it would no longer be valid.
        const QPersistentModelIndex oldest = model.index(3);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Day 10 is later than the creation of R3 on day 3, so R0 moves from row 3 to row 0.
        made[0]->setLastOpenedAt(base().addDays(10));
        // Exactly one move and no reset: the index must have travelled with its resource.
        QCOMPARE(moves.size(), 1);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(oldest.row(), 0);
        QCOMPARE(model.data(oldest, Qt::DisplayRole).toString(), QStringLiteral("R0"));
        for (Resource* r : made)
            context->remove(r);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestResourceListModel)
#include "tst_resourcelistmodel.moc"
