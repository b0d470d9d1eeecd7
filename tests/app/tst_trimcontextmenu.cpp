// labels: gui
#include "app/TrimContextMenu.h"
#include "support/TestEnvironment.h"

#include <QMenu>
#include <QtTest>

// Lock's trimming of context menus, as item lists written "look-up,-,search,share,-,copy" ("-" a
// separator, "search" and "share" the marked items, "holder" an item with neither name nor action).
class TestTrimContextMenu : public QObject {
    Q_OBJECT

    static void fill(QMenu& menu, const QString& items) {
        // Skipping empty parts makes an empty string an empty menu rather than a menu with one
        // untitled action.
        for (const QString& item : items.split(u',', Qt::SkipEmptyParts)) {
            if (item == QLatin1String("-")) {
                menu.addSeparator();
                continue;
            }
            QAction* a = menu.addAction(item);
            // The marks are object names, not titles, and come from the same constants the app
            // header provides.
            if (item == QLatin1String("search")) a->setObjectName(QLatin1String(kSearchWebMenuItem));
            if (item == QLatin1String("share")) a->setObjectName(QLatin1String(kShareMenuItem));
            // The submenu is a child of the menu and is deleted with it.
            if (item == QLatin1String("holder")) a->setMenu(new QMenu(&menu));
        }
    }
    // Writes a menu back in the notation that fill reads, so a menu can be compared directly with
    // the string it was built from.
    static QString describe(const QMenu& menu) {
        QStringList out;
        for (QAction* a : menu.actions())
            out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return out.join(u',');
    }

private Q_SLOTS:
    void lockDropsSearchShareAndStraySeparators_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("locked");
        // Removing both marked items leaves two separators side by side, which must become one.
        QTest::newRow("search and share between separators") << "look-up,-,search,share,-,copy"
                                                             << "look-up,-,copy";
        // The separator is not stray at first; it becomes the leading one only once search is
        // gone, so separators have to be judged after the items are removed.
        QTest::newRow("leading search and separator") << "search,-,copy,paste"
                                                      << "copy,paste";
        QTest::newRow("only share and a separator") << "share,-"
                                                    << "";
        QTest::newRow("separators in a row and at the end") << "copy,-,-,-,paste,-"
                                                            << "copy,-,paste";
        QTest::newRow("leading separators") << "-,-,copy"
                                            << "copy";
        // The holder carries no mark and must survive, while the separator after it ends up last
        // and goes.
        QTest::newRow("submenu holders stay") << "holder,-,search"
                                              << "holder";
        QTest::newRow("nothing to remove") << "copy,-,paste"
                                           << "copy,-,paste";
        // Matching by title would wrongly remove items here, since only the object name counts.
        QTest::newRow("titled like the marked items, but not marked") << "searchWeb,Share,-,copy"
                                                                      << "searchWeb,Share,-,copy";
        QTest::newRow("empty") << ""
                               << "";
    }
    void lockDropsSearchShareAndStraySeparators() {
        QFETCH(QString, menu);
        // Trimming changes a menu in place, so each Lock state gets its own copy built from the
        // same string.
        QMenu unlocked, locked;
        fill(unlocked, menu);
        fill(locked, menu);
        trimContextMenu(&unlocked, false);
        trimContextMenu(&locked, true);
        QCOMPARE(describe(unlocked), menu); // outside Lock the menu stays as it was built
        // QTEST compares with the "locked" column of the current row.
        QTEST(describe(locked), "locked");
        trimContextMenu(nullptr, true); // no menu, no crash
    }
    // Without a Lock session running, the form that asks the app's state leaves the menu alone.
    void trimsNothingWithoutLock() {
        // The one-argument form takes no Lock flag, and this test starts no session, so all six
        // entries must remain, both marked items among them.
        QMenu menu;
        fill(menu, QStringLiteral("look-up,-,search,share,-,copy"));
        trimContextMenu(&menu);
        QCOMPARE(describe(menu), QStringLiteral("look-up,-,search,share,-,copy"));
    }
};

QUILLMERE_TEST_MAIN(TestTrimContextMenu)
#include "tst_trimcontextmenu.moc"
