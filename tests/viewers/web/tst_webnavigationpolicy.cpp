// labels: unit
#include "support/TestEnvironment.h"
#include "viewers/web/WebNavigationPolicy.h"

#include <QtTest>

using Stage = WebNavigationPolicy::Stage;
using Kind = WebNavigationPolicy::Kind;
using Decision = WebNavigationPolicy::Decision;
using WindowDecision = WebNavigationPolicy::WindowDecision;
// Pins down the web viewer's navigation rules by feeding tables of facts to three static functions
// of WebNavigationPolicy and comparing the answers. Each test slot pairs with a slot of the same
// name plus _data. Qt Test calls the _data slot first to fill the table, then runs the test slot
// once per row. Values pass between the two by column name and type, so the enums are declared as
// metatypes here to travel as columns. No browser view or page is created: URLs, flags and enums
// are the whole input.
Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Decision)
Q_DECLARE_METATYPE(WindowDecision)

// The web viewer's navigation rules, decided from the facts of a request alone.
class TestWebNavigationPolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows are streamed by position, in the order the columns are added. The four adjacent bools
    // are mainFrame, readerPage, samePage and gesture, so two of them swapped in a row still
    // compile and silently describe a different request.
    void navigationPolicy_data() {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("readerPage");
        QTest::addColumn<bool>("samePage");
        QTest::addColumn<bool>("gesture");
        QTest::addColumn<Decision>("expected");
        const QString other = QStringLiteral("https://example.org/other");
        const QString mail = QStringLiteral("mailto:someone@example.org");
        QTest::newRow("reader link elsewhere") << Stage::reader << Kind::link << other << true << false
                                               << false << true << Decision::saveForLater;
        // The URL only looks the part; the samePage flag is what this row sets to mark a jump
        // within the page. The flag is supplied by hand here, and how it is worked out from two
        // URLs is covered by the samePage test.
        QTest::newRow("reader link same page") << Stage::reader << Kind::link << other + "#x" << true << false
                                               << true << true << Decision::followInReader;
        // A data: URL is allowed in the reader only when it is flagged as the reader's own page
        // load. The next row has the same scheme in the main frame without that flag, arriving as
        // a link, and expects saveForLater.
        QTest::newRow("reader page itself") << Stage::reader << Kind::typed << QString("data:text/html,x")
                                            << true << true << false << true << Decision::allow;
        QTest::newRow("reader data page not asked for")
            << Stage::reader << Kind::link << QString("data:text/html,x") << true << false << false << true
            << Decision::saveForLater;
        QTest::newRow("reader redirect") << Stage::reader << Kind::redirect << other << true << false << false
                                         << true << Decision::saveForLater;
        QTest::newRow("reader form") << Stage::reader << Kind::formSubmission << other << true << false
                                     << false << true << Decision::saveForLater;
        // History moves get no exemption in the reader: going back to another address is expected
        // to be saved, just like a link, redirect or form.
        QTest::newRow("reader back") << Stage::reader << Kind::backForward << other << true << false << false
                                     << true << Decision::saveForLater;
        QTest::newRow("reader mail link") << Stage::reader << Kind::external << mail << true << false << false
                                          << true << Decision::saveForLater;
        // Same facts as the row above except gesture, which is false. Without a user gesture an
        // external address is neither saved nor opened, so a page cannot trigger it by itself.
        QTest::newRow("reader mail without click")
            << Stage::reader << Kind::external << mail << true << false << false << false << Decision::refuse;
        // Subframe loads pass in the reader even for an address that would be saved for later in
        // the main frame.
        QTest::newRow("reader subframe")
            << Stage::reader << Kind::other << other << false << false << false << true << Decision::allow;
        QTest::newRow("original https link")
            << Stage::original << Kind::link << other << true << false << false << true << Decision::allow;
        QTest::newRow("original about") << Stage::original << Kind::other << QString("about:blank") << true
                                        << false << false << true << Decision::allow;
        // In the original stage the data: and blob: rows are subframe loads, with mainFrame false,
        // while about:blank is checked in the main frame.
        QTest::newRow("original data") << Stage::original << Kind::other << QString("data:text/plain,x")
                                       << false << false << false << true << Decision::allow;
        QTest::newRow("original blob")
            << Stage::original << Kind::other << QString("blob:https://example.org/1") << false << false
            << false << true << Decision::allow;
        QTest::newRow("original same page") << Stage::original << Kind::link << other + "#x" << true << false
                                            << true << true << Decision::allow;
        QTest::newRow("original mail link") << Stage::original << Kind::external << mail << true << false
                                            << false << true << Decision::handOver;
        QTest::newRow("original mail without click") << Stage::original << Kind::external << mail << true
                                                     << false << false << false << Decision::refuse;
        // Handing over is not tied to Kind::external: here the kind is link, and below it is other
        // inside a subframe, yet the file: and ftp: schemes still lead to handOver.
        QTest::newRow("original file link") << Stage::original << Kind::link << QString("file:///etc/passwd")
                                            << true << false << false << true << Decision::handOver;
        QTest::newRow("original ftp in frame")
            << Stage::original << Kind::other << QString("ftp://example.org/") << false << false << false
            << true << Decision::handOver;
        // Identical to the "reader redirect" row apart from the stage, which turns saveForLater
        // into allow. Redirects have to go through while the page is still being fetched.
        QTest::newRow("fetching redirect") << Stage::fetchingForReader << Kind::redirect << other << true
                                           << false << false << true << Decision::allow;
        QTest::newRow("fetching app link")
            << Stage::fetchingForReader << Kind::external << QString("zoommtg://join") << true << false
            << false << true << Decision::handOver;
    }
    // Copies each column into the matching field of Facts and asks for one decision. QFETCH looks
    // a column up by its name as a string, so renaming a variable here means renaming its column
    // too; readerPage fills the field readerPageLoad.
    void navigationPolicy() {
        QFETCH(Stage, stage);
        QFETCH(Kind, kind);
        QFETCH(QString, url);
        QFETCH(bool, mainFrame);
        QFETCH(bool, readerPage);
        QFETCH(bool, samePage);
        QFETCH(bool, gesture);
        QFETCH(Decision, expected);
        WebNavigationPolicy::Facts facts;
        facts.stage = stage;
        facts.kind = kind;
        facts.url = QUrl(url);
        facts.mainFrame = mainFrame;
        facts.readerPageLoad = readerPage;
        facts.samePage = samePage;
        facts.userGesture = gesture;
        QCOMPARE(WebNavigationPolicy::decide(facts), expected);
    }

    // Plain string literals work in the url column because Qt Test stores a streamed const char*
    // as a QString.
    void newWindowPolicy_data() {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("url");
        QTest::addColumn<WindowDecision>("expected");
        QTest::newRow("original") << Stage::original << false << "https://example.org/"
                                  << WindowDecision::loadHere;
        // With no lock, the original stage expects loadHere for a mail address as well, so the
        // scheme makes no difference at this point.
        QTest::newRow("original mail")
            << Stage::original << false << "mailto:a@example.org" << WindowDecision::loadHere;
        QTest::newRow("reader") << Stage::reader << false << "https://example.org/" << WindowDecision::refuse;
        QTest::newRow("fetching") << Stage::fetchingForReader << false << "https://example.org/"
                                  << WindowDecision::refuse;
        // The lock overrides the stage: an https or http address is handed over from both original
        // and reader, although the unlocked reader refuses. Other schemes, mailto: and data:
        // below, are refused while locked.
        QTest::newRow("locked original https")
            << Stage::original << true << "https://example.org/" << WindowDecision::handOver;
        QTest::newRow("locked reader http")
            << Stage::reader << true << "http://example.org/" << WindowDecision::handOver;
        QTest::newRow("locked mail") << Stage::original << true << "mailto:a@example.org"
                                     << WindowDecision::refuse;
        QTest::newRow("locked data") << Stage::original << true << "data:text/html,x"
                                     << WindowDecision::refuse;
        QTest::newRow("no address") << Stage::original << false << "" << WindowDecision::refuse;
    }
    void newWindowPolicy() {
        QFETCH(Stage, stage);
        QFETCH(bool, locked);
        QFETCH(QString, url);
        QFETCH(WindowDecision, expected);
        QCOMPARE(WebNavigationPolicy::decideNewWindow(stage, locked, QUrl(url)), expected);
    }

    // A link counts as the same page when it carries a fragment and matches the resource in
    // everything before the fragment. Identical URLs without a fragment give false, since
    // following such a link is a reload and not a jump.
    void samePage_data() {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("expected");
        QTest::newRow("fragment") << "https://example.org/a"
                                  << "https://example.org/a#s" << true;
        // QUrl tells an empty fragment from an absent one: "a#" has a fragment of zero length, "a"
        // has none. A check for non-empty fragment text would get this row wrong.
        QTest::newRow("empty fragment") << "https://example.org/a"
                                        << "https://example.org/a#" << true;
        QTest::newRow("no fragment") << "https://example.org/a"
                                     << "https://example.org/a" << false;
        QTest::newRow("other path") << "https://example.org/a"
                                    << "https://example.org/b#s" << false;
        QTest::newRow("query differs") << "https://example.org/a?x=1"
                                       << "https://example.org/a#s" << false;
        // The resource's own fragment is ignored, so moving from #top to #s stays on the page.
        QTest::newRow("resource with fragment") << "https://example.org/a#top"
                                                << "https://example.org/a#s" << true;
        // An empty path and "/" must compare as equal, although the two strings differ. In the
        // next row the host differs only in case, which QUrl lowercases when parsing.
        QTest::newRow("bare host") << "https://example.org"
                                   << "https://example.org/#s" << true;
        QTest::newRow("host case") << "https://Example.org/a"
                                   << "https://example.org/a#s" << true;
    }
    // The link goes first and the resource second, the reverse of the column order. The order
    // matters: in the "fragment" row, swapping them would make the link the URL without a
    // fragment.
    void samePage() {
        QFETCH(QString, resource);
        QFETCH(QString, link);
        QFETCH(bool, expected);
        QCOMPARE(WebNavigationPolicy::isSamePage(QUrl(link), QUrl(resource)), expected);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc include has to come after the
// class definition.
QUILLMERE_TEST_GUILESS_MAIN(TestWebNavigationPolicy)
#include "tst_webnavigationpolicy.moc"
