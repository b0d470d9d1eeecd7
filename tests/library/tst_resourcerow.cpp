// labels: gui
#include "app/DateFormatting.h"
#include "library/ResourceRow.h"
#include "model/Models.h"
#include "support/TestEnvironment.h"

#include <QtTest>

// Checks the words, symbol names and subtitle of a resource row by calling ResourceRow's functions
// on local resources that are never put in a store. Kinds and opening times are table driven, with
// each _data slot feeding the slot of the same name, while statuses are checked in one go. Kind
// and status go in as raw strings, so unknown values can be tried too. The opening texts are
// measured against a fixed noon rather than the real clock, so they come out the same on every
// run.
class TestResourceRow : public QObject {
    Q_OBJECT
    const QDateTime m_now = QDateTime(QDate(2026, 12, 19), QTime(12, 0), Qt::UTC);

private Q_SLOTS:
    // The expected texts are English, so the default locale is fixed before the first case instead
    // of following the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("pdf") << "pdf"
                             << ""
                             << "PDF"
                             << "doc.richtext";
        // The word belongs to the kind here: the host would have given "youtube.com".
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
        QTest::newRow("no url") << "web"
                                << ""
                                << "Web"
                                << "globe";
        // A mailto address is a valid URL with an empty host, so the word falls back to the kind's
        // own.
        QTest::newRow("no host") << "web"
                                 << "mailto:me@example.org"
                                 << "Web"
                                 << "globe";
        // An unknown kind takes the whole web path: the host as the word and the globe as the
        // symbol.
        QTest::newRow("unknown kind is web") << "podcast"
                                             << "https://example.org"
                                             << "example.org"
                                             << "globe";
    }
    void kinds() {
        QFETCH(QString, kind);
        QFETCH(QString, url);
        QFETCH(QString, word);
        QFETCH(QString, symbol);
        Resource r(QStringLiteral("T"), ResourceKind::web);
        r.setKindRaw(kind);
        // An empty cell leaves the URL unset rather than storing an empty string.
        if (!url.isEmpty()) r.setUrlString(url);
        QCOMPARE(ResourceRow::kindWord(&r), word);
        QCOMPARE(ResourceRow::tileSymbol(&r), symbol);
    }

    void openedText_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // -1 marks a resource that was never opened; openedText() then sets no date.
        QTest::newRow("never") << qint64(-1) << "Not opened yet";
        QTest::newRow("seconds") << qint64(30) << "Opened 30 seconds ago";
        // 320 seconds are 5 minutes and 20 seconds; the remainder is dropped.
        QTest::newRow("minutes") << qint64(5 * 60 + 20) << "Opened 5 minutes ago";
        QTest::newRow("hours") << qint64(2 * 3600 + 100) << "Opened 2 hours ago";
        // 26 hours before noon is 10:00 on the previous day, which reads "yesterday" rather than a
        // count of hours.
        QTest::newRow("yesterday") << qint64(26 * 3600) << "Opened yesterday";
        QTest::newRow("days") << qint64(3 * 86400) << "Opened 3 days ago";
        // 15 days are two full weeks and a day; the odd day is dropped.
        QTest::newRow("weeks") << qint64(15 * 86400) << "Opened 2 weeks ago";
        QTest::newRow("a year") << qint64(400 * 86400) << "Opened last year";
    }
    void openedText() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        Resource r(QStringLiteral("T"), ResourceKind::pdf);
        if (secondsAgo >= 0) r.setLastOpenedAt(m_now.addSecs(-secondsAgo));
        QCOMPARE(ResourceRow::openedText(&r, m_now), expected);
        // The subtitle joins the kind word and the opened text with a middle dot; it is checked on
        // the never-opened row only.
        if (secondsAgo < 0)
            QCOMPARE(ResourceRow::subtitle(&r, m_now), QStringLiteral("PDF · Not opened yet"));
    }

    void statuses() {
        Resource r(QStringLiteral("T"), ResourceKind::pdf);
        // A status string that matches nothing reads as "To Study", so a row has a text even for
        // unknown stored data.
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
