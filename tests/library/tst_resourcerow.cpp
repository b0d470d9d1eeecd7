// labels: gui
#include "app/DateFormatting.h"
#include "app/Formatters.h"
#include "library/ResourceRow.h"
#include "model/Models.h"
#include "model/LiveQuery.h"
#include "model/Store.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include <QListView>
#include <QStandardItemModel>

#include <QtTest>

// Checks how a resource is put into words and drawn in a list row: its kind or host, the time
// since it was opened, its status, and its look when selected. The text tests call the static
// functions of ResourceRow on resources that belong to no context, with data tables for the
// variants. The drawing test uses the row as delegate of a real list and counts pixels in the
// picture. All times are measured from the fixed m_now, so the texts do not depend on the clock.
class TestResourceRow : public QObject {
    Q_OBJECT
    const QDateTime m_now = QDateTime(QDate(2026, 12, 19), QTime(12, 0), Qt::UTC);

private Q_SLOTS:
    void initTestCase() {
        // The expected texts are American English; the C locale test changes this default and has
        // to put it back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the program does
    }

    // An empty url column means that the resource has no link at all.
    void kindWordAndSymbolFollowKindAndHost_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("pdf") << "pdf"
                             << ""
                             << "PDF"
                             << "doc.richtext";
        QTest::newRow("video") << "youtube"
                               << "https://www.youtube.com/watch?v=x"
                               << "YouTube"
                               << "play.rectangle";
        QTest::newRow("web host without www") << "web"
                                              << "https://www.example.org/a"
                                              << "example.org"
                                              << "globe";
        QTest::newRow("www anywhere") << "web"
                                      << "https://docs.www.example.org/"
                                      << "docs.example.org"
                                      << "globe";
        QTest::newRow("every www") << "web"
                                   << "https://www.www.example.org/"
                                   << "example.org"
                                   << "globe";
        // QUrl turns the host into lower case, so the word has to come from the link as it was
        // written.
        QTest::newRow("host as written") << "web"
                                         << "https://Example.COM/a"
                                         << "Example.COM"
                                         << "globe";
        QTest::newRow("host as written, without user and port") << "web"
                                                                << "https://me@www.Docs.Example.org:8080/x"
                                                                << "Docs.Example.org"
                                                                << "globe";
        QTest::newRow("no url") << "web"
                                << ""
                                << "Web"
                                << "globe";
        // A mailto link is valid but has no host, so the general word is used, as when there is no
        // link.
        QTest::newRow("no host") << "web"
                                 << "mailto:me@example.org"
                                 << "Web"
                                 << "globe";
        // The unknown kind also takes the host and the globe, exactly as a web resource does.
        QTest::newRow("unknown kind is web") << "podcast"
                                             << "https://example.org"
                                             << "example.org"
                                             << "globe";
    }
    void kindWordAndSymbolFollowKindAndHost() {
        QFETCH(QString, kind);
        QFETCH(QString, url);
        QFETCH(QString, word);
        QFETCH(QString, symbol);
        Resource r(QStringLiteral("T"), ResourceKind::web);
        r.setKindRaw(kind);
        // Leaves the link unset for an empty column instead of storing an empty string.
        if (!url.isEmpty()) r.setUrlString(url);
        QCOMPARE(ResourceRow::kindWord(&r), word);
        QCOMPARE(ResourceRow::tileSymbol(&r), symbol);
    }

    void openedText_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // A negative number marks a resource that was never opened; 0 would mean opened just now.
        QTest::newRow("never") << qint64(-1) << "Not opened yet";
        QTest::newRow("seconds") << qint64(30) << "Opened 30 seconds ago";
        // Units are cut, not rounded up: 320 seconds read as 5 minutes, and below 15 days read as
        // 2 weeks and 400 days as last year.
        QTest::newRow("minutes") << qint64(5 * 60 + 20) << "Opened 5 minutes ago";
        QTest::newRow("hours") << qint64(2 * 3600 + 100) << "Opened 2 hours ago";
        QTest::newRow("yesterday") << qint64(26 * 3600) << "Opened yesterday";
        QTest::newRow("days") << qint64(3 * 86400) << "Opened 3 days ago";
        QTest::newRow("weeks") << qint64(15 * 86400) << "Opened 2 weeks ago";
        QTest::newRow("a year") << qint64(400 * 86400) << "Opened last year";
    }
    void openedText() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        Resource r(QStringLiteral("T"), ResourceKind::pdf);
        if (secondsAgo >= 0) r.setLastOpenedAt(m_now.addSecs(-secondsAgo));
        QCOMPARE(ResourceRow::openedText(&r, m_now), expected);
        if (secondsAgo < 0)
            QCOMPARE(ResourceRow::subtitle(&r, m_now), QStringLiteral("PDF · Not opened yet"));
    }

    // The C locale reads as English, not as ICU's root locale ("1 minutes ago").
    void openedTextInTheCLocale() {
        QLocale::setDefault(QLocale::c());
        // Restores the locale on every way out, including the early return of a failed comparison,
        // so the tests after this one still read American English.
        auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
        Resource r(QStringLiteral("T"), ResourceKind::pdf);
        r.setLastOpenedAt(m_now.addSecs(-60));
        // One minute needs the singular, which shows that English plural rules are in use.
        QCOMPARE(ResourceRow::openedText(&r, m_now), QStringLiteral("Opened 1 minute ago"));
        r.setLastOpenedAt(m_now.addSecs(-3 * 3600));
        QCOMPARE(ResourceRow::openedText(&r, m_now), QStringLiteral("Opened 3 hours ago"));
    }

    // On the accent-coloured selection, the accent-coloured kind tile and status tag stay visible.
    void selectedRowKeepsTileAndTag() {
        Resource r(QStringLiteral("An article"), ResourceKind::web);
        r.setUrlString(QStringLiteral("https://example.org/a"));
        r.setStatusRaw(QStringLiteral("inProgress"));
        r.setProgress(0.5);
        QStandardItemModel model;
        auto* item = new QStandardItem;
        // The delegate finds its resource under this role, stored as a QObject pointer. The
        // resource is a local variable declared before the model and list, so it outlives both.
        item->setData(QVariant::fromValue<QObject*>(&r), LiveQuery::RecordRole);
        model.appendRow(item);
        QListView list;
        applyAccentTint(&list);
        ResourceRow row;
        list.setItemDelegate(&row);
        list.setModel(&model);
        list.resize(600, 80);
        list.setCurrentIndex(model.index(0, 0));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The row's rectangle is asked for after the window is exposed, when the list has been
        // laid out.
        const QRect rowRect = list.visualRect(model.index(0, 0));
        const QImage image = list.viewport()->grab(rowRect).toImage();
        const QSize size = image.size() / image.devicePixelRatio();
        QStyleOptionViewItem option;
        option.palette = list.palette();
        // The same palette colour that the selection is filled with; the pixels are compared
        // against it.
        const QColor accent = option.palette.color(QPalette::Highlight);
        // Counts the pixels whose red, green and blue differ from the accent by more than 90 in
        // total. Being 10 off in each gives 30 and still counts as background, while 40 off in
        // each gives 120 and counts as drawn.
        auto distinct = [&](QRect area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (qAbs(c.red() - accent.red()) + qAbs(c.green() - accent.green()) +
                            qAbs(c.blue() - accent.blue()) >
                        90)
                        ++n;
                }
            return n;
        };
        const int mid = size.height() / 2;
        // The tile is centred vertically and starts 10 pixels from the left edge of the row.
        const QRect tile(10, mid - ResourceRow::tileSize / 2, ResourceRow::tileSize, ResourceRow::tileSize);
        // The tag ends a spacing before the progress bar, which ends a spacing before the percentage.
        const int tagRight = size.width() - 12 - ResourceRow::percentWidth - 2 * ResourceRow::spacing -
                             ResourceRow::progressWidth;
        const QRect tag(tagRight - 60, mid - 8, 60, 16);
        QVERIFY(image.save(PdfFixtures::screenshotDir() + QStringLiteral("/selected-row.png")));
        // More than half of the row must be in the accent colour. Without a selection nearly every
        // pixel would differ from it, and the two checks below would pass without proving
        // anything.
        QVERIFY2(distinct(QRect(QPoint(0, 0), size)) < size.width() * size.height() / 2,
                 "no selection drawn");
        // More than 20 differing pixels are enough to show that something of the tile stands out,
        // whatever its exact shape.
        QVERIFY2(distinct(tile) > 20, "the kind tile vanished into the selection");
        QVERIFY2(distinct(tag) > 20, "the status tag vanished into the selection");
    }

    // An unknown status word falls back to To Study, the same rule by which the library counts its
    // sections.
    void unknownStatusReadsAsToStudy() {
        Resource r(QStringLiteral("T"), ResourceKind::pdf);
        r.setStatusRaw(QStringLiteral("bogus"));
        QCOMPARE(ResourceRow::statusText(&r), QStringLiteral("To Study"));
        r.setStatusRaw(QStringLiteral("done"));
        QCOMPARE(ResourceRow::statusText(&r), QStringLiteral("Done"));
        r.setStatusRaw(QStringLiteral("inProgress"));
        QCOMPARE(ResourceRow::statusText(&r), QStringLiteral("In Progress"));
    }
};

QUILLMERE_TEST_MAIN(TestResourceRow)
#include "tst_resourcerow.moc"
