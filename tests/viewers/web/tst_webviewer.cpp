// labels: web gui
// shards: 3
#include "app/AppState.h"
#include "app/TrimContextMenu.h"
#include "app/ViewerBridge.h"
#include "focus/FocusEngine.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/LinkOpener.h"
#include "platform/WebProfile.h"
#include "support/LoopbackHttpServer.h"
#include "support/PageScript.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"
#include "viewers/StudyWebView.h"
#include "viewers/WebLoadFailure.h"
#include "viewers/web/WebController.h"
#include "viewers/web/WebPageScripts.h"
#include "viewers/web/WebViewer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtTest>

#include <memory>

using Stage = WebController::Stage;

using QuillmereTest::screenshotPath;

namespace {

// Upper limit in milliseconds for waits that depend on the web engine. The waits stop as soon as
// their condition holds, so a generous value costs time only when something fails.
constexpr int kWebTimeout = 20000;

QByteArray fixture(const QString& name) {
    return QuillmereTest::fixture(QStringLiteral("web/") + name);
}

// Evaluates a script in the application world of the controller's page and waits for its value.
QVariant evaluate(WebController* controller, const QString& script) {
    return QuillmereTest::runScript(controller && controller->webView() ? controller->webView()->page()
                                                                        : nullptr,
                                    script, QWebEngineScript::ApplicationWorld, kWebTimeout);
}

// Selects the text of the container from one offset to another (a range over the text nodes).
QString selectOffsets(WebController* controller, int start, int end) {
    // Walks the text nodes with pos as the length of those already passed. With nodes "abc" and
    // "def", offsets 3 to 5 start at the end of the first node, because 3 <= 0 + 3, and end 2 into
    // the second, which gives "de". JavaScript and QString both count UTF-16 units, so positions
    // found with QString::indexOf can be passed straight in.
    return evaluate(controller, QStringLiteral(R"JS((function (start, end) {
  var root = document.getElementById('qm-article') || document.body;
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT), node, pos = 0, range = document.createRange();
  var startSet = false;
  while ((node = walker.nextNode())) {
    var n = node.data.length;
    if (!startSet && start <= pos + n) { range.setStart(node, start - pos); startSet = true; }
    if (startSet && end <= pos + n) { range.setEnd(node, end - pos); break; }
    pos += n;
  }
  var s = getSelection(); s.removeAllRanges(); s.addRange(range);
  return String(range);
})(%1, %2))JS")
                                    .arg(start)
                                    .arg(end))
        .toString();
}

// The container text, as the offsets count it.
QString containerText(WebController* controller) {
    // textContent includes the line breaks and indentation between the tags of the page, and the
    // highlight offsets count them too. Without the article container the body is used, as in
    // selectOffsets.
    return evaluate(controller,
                    QStringLiteral("(document.getElementById('qm-article') || document.body).textContent"))
        .toString();
}

// Clicks an element of the page as the learner would, with the mouse.
void clickElement(WebController* controller, const QString& id) {
    // The element is scrolled into view first, so the rectangle is relative to the visible part of
    // the page. The first client rectangle is used because a link that wraps has one per line, and
    // the middle of their common box may miss the text. The point is at most 20 pixels in: a link
    // 30 wide is hit at 15, one 200 wide at 20.
    const QVariantList point =
        evaluate(controller,
                 QStringLiteral(
                     "(function(){var e=document.getElementById('%1');e.scrollIntoView({block:'center'});"
                     "var r=e.getClientRects()[0];return [r.left + Math.min(r.width / 2, 20), r.top + "
                     "r.height / 2];})()")
                     .arg(id))
            .toList();
    // A missing element makes the script throw, which leaves an empty list here. QVERIFY leaves
    // the function with a bare return, so this helper has to return void.
    QVERIFY(point.size() == 2);
    // The view hands its input to an inner widget that draws the page, and exposes it as its focus
    // proxy. Mouse events sent to the view itself would not reach the page.
    QWidget* surface = controller->webView()->focusProxy();
    QVERIFY(surface);
    // A real mouse event counts as a user gesture for the engine, unlike element.click() called
    // from a script. originalLinksUnlocked depends on that difference.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(point.at(0).toInt(), point.at(1).toInt()));
}

// A page that keeps its console to itself.
class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // The base class writes console messages to the log. The tests using this page provoke or
    // compare page content and read their results through runJavaScript, so the messages are
    // dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

// The web viewer in a window of its own, like the Workspace's viewer area.
struct Screen {
    // The optional callback runs for each controller the viewer announces, after the short default
    // delays are set, so it can override them. switchingWhileExtractionPendsIgnoresIt uses this to
    // replace the 30 ms with 1500. A controller may not exist yet when the constructor returns, so
    // tests wait for it.
    explicit Screen(Resource* resource, std::function<void(WebController*)> configure = {}) {
        bridge = std::make_unique<ViewerBridge>();
        host = std::make_unique<QWidget>();
        host->resize(900, 620);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        viewer = new WebViewer(resource, bridge.get(), host.get());
        // Connected before show(), so that a controller created while the window appears is
        // already configured. Using the viewer as context object ends the connection together with
        // it.
        QObject::connect(viewer, &WebViewer::controllerCreated, viewer, [configure](WebController* c) {
            c->setExtractionDelayForTesting(30);
            // The tests that scroll wait 250 ms first in order to be past this second restore.
            // Raising the value means raising those waits as well, or the restore would undo their
            // scrolling.
            c->setSecondRestoreDelayForTesting(100);
            if (configure) configure(c);
        });
        layout->addWidget(viewer);
        host->show();
    }
    // Null until the viewer has created its controller, and again after the viewer is hidden, as
    // hiddenScreenDetaches shows.
    WebController* controller() const { return viewer->controller(); }
    // The stage alone is not enough: the content must also be uncovered and the load finished
    // before a test may query the page. A missing controller counts as not shown, so this can be
    // polled from the start.
    bool readerShown() const {
        return controller() && controller()->stage() == Stage::reader && controller()->contentVisible() &&
               !controller()->isLoading();
    }
    bool originalShown() const {
        return controller() && controller()->stage() == Stage::original && controller()->contentVisible() &&
               !controller()->isLoading();
    }

    // Declared before the host on purpose. Members are destroyed in reverse order, so the host and
    // the viewer inside it go first, while the bridge the viewer was given still exists.
    std::unique_ptr<ViewerBridge> bridge;
    std::unique_ptr<QWidget> host;
    // Owned by the host widget through the Qt parent relation, so it is not deleted here.
    WebViewer* viewer = nullptr;
};

} // namespace

class TestWebViewer : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    FakeLinkOpener m_links;
    QList<QUrl>& m_opened = m_links.opened; // the links handed to the desktop

    Resource* makeResource(const QString& path, const QString& title = QString()) {
        const QUrl url = m_server.url(path);
        auto* resource = new Resource(title.isEmpty() ? url.host() + path : title, ResourceKind::web);
        resource->setUrlString(url.toString());
        if (!mainContext()->insert(resource)) {
            delete resource;
            return nullptr;
        }
        return resource;
    }
    // Searches the whole store, so lookups saved by earlier test functions are included. Callers
    // take the size before an action and look at the growth, or skip the old ones with mid().
    QList<CaptureItem*> lookups() const {
        return mainContext()->fetch<CaptureItem>(
            [](const CaptureItem* c) { return c->kind() == CaptureKind::lookup; });
    }
    // The current toast is optional, and an absent one reads as an empty string, so comparisons
    // need no separate check.
    QString toastText() const {
        const auto toast = AppState::shared().toast();
        return toast ? toast->text : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        QVERIFY(m_server.listen());
        m_server.setPage(QStringLiteral("/article"), fixture(QStringLiteral("article.html")));
        m_server.setPage(QStringLiteral("/plain"), fixture(QStringLiteral("plain.html")));
        m_server.setPage(QStringLiteral("/forged"), fixture(QStringLiteral("forged.html")));
        m_server.setPage(QStringLiteral("/hostile"), fixture(QStringLiteral("hostile.html")));
        m_server.setPage(QStringLiteral("/other"), fixture(QStringLiteral("other.html")));
        QVERIFY(!fixture(QStringLiteral("article.html")).isEmpty());
        setLinkOpenerForTesting(&m_links);
    }

    // QtTest calls this after each test function and each data row, also after a failed one. A
    // test that stops before its own end() would otherwise leave the lock on for those that
    // follow.
    void cleanup() {
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        m_opened.clear();
    }

    // ---- The profile ----

    void sharedProfilePersistsAndRefusesUnknownSchemes() {
        QWebEngineProfile* profile = sharedWebProfile();
        QVERIFY(profile);
        QCOMPARE(sharedWebProfile(), profile);
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->httpUserAgent(), QString::fromLatin1(desktopUserAgent));
        QCOMPARE(profile->persistentStoragePath(), webProfileStoragePath());
        QVERIFY(webProfileStoragePath().startsWith(qEnvironmentVariable("QUILLMERE_HOME").isEmpty()
                                                       ? QStringLiteral("/")
                                                       : qEnvironmentVariable("QUILLMERE_HOME")));
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
        QCOMPARE(profile->settings()->unknownUrlSchemePolicy(),
                 QWebEngineSettings::DisallowUnknownUrlSchemes);
    }

    // ---- The reader, end to end ----

    void readerOpensRestoresAndHighlights() {
        Resource* resource = makeResource(QStringLiteral("/article"));
        QVERIFY(resource);
        const QString host = QStringLiteral("127.0.0.1");
        QVERIFY(resource->title().startsWith(host));
        QString firstID;
        {
            Screen screen(resource);
            // The page being analysed is never seen: the waiting view covers it until the reader is shown.
            QTRY_VERIFY(screen.controller());
            QCOMPARE(screen.viewer->shownLayer(), screen.viewer->preparingLayer());
            QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
            QCOMPARE(screen.viewer->shownLayer(), nullptr);
            QVERIFY(screen.bridge->canHighlight());
            QCOMPARE(resource->title(), QStringLiteral("A Study of Tides"));
            const QString text = containerText(screen.controller());
            QVERIFY(text.startsWith(QStringLiteral("\n    A Study of Tides")));
            QVERIFY(text.contains(QStringLiteral("Every coastline breathes")));
            QVERIFY(!text.contains(QStringLiteral("Subscribe"))); // navigation stripped
            QCOMPARE(evaluate(screen.controller(), QStringLiteral("document.scripts.length")).toInt(), 0);
            // The reader style applies (its whole text is one style sheet).
            QCOMPARE(evaluate(screen.controller(), QStringLiteral("getComputedStyle(document.body).maxWidth"))
                         .toString(),
                     QStringLiteral("700px"));

            // Scrolling reports the position 150 ms after it stops; progress follows. (First the second
            // restore passes, which would scroll back.)
            QTRY_VERIFY(!screen.controller()->restorePending());
            evaluate(screen.controller(),
                     QStringLiteral(
                         "window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) / 2)"));

            QTRY_VERIFY_WITH_TIMEOUT(std::abs(resource->scrollFraction() - 0.5) < 0.02, kWebTimeout);
            QVERIFY(std::abs(resource->progress() - 0.5) < 0.02);
            QCOMPARE(screen.bridge->currentAnchor(),
                     std::optional<Anchor>(Anchor::scroll(resource->scrollFraction())));

            // A highlight from the first letter of the heading starts after the line break and four blanks.
            QCOMPARE(selectOffsets(screen.controller(), 5, 12), QStringLiteral("A Study"));
            QTRY_COMPARE(screen.bridge->selectedText(), QStringLiteral("A Study"));
            screen.bridge->addHighlight(HighlightCategory::confusing);
            QTRY_COMPARE(resource->highlights().size(), 1);
            Highlight* h = resource->highlights().first();
            QCOMPARE(h->startOffset(), 5);
            QCOMPARE(h->endOffset(), 12);
            QCOMPARE(h->text(), QStringLiteral("A Study"));
            QCOMPARE(h->categoryRaw(), QStringLiteral("confusing"));
            QCOMPARE(h->anchorKind(), QStringLiteral("scroll"));
            firstID = uuidText(h->id());
            QCOMPARE(
                evaluate(screen.controller(),
                         QStringLiteral(
                             "document.querySelectorAll('mark.qm-hl.qm-confusing[data-qm=\"%1\"]').length")
                             .arg(firstID))
                    .toInt(),
                1);
            // The selection was cleared, which the page reports.
            QTRY_COMPARE(screen.bridge->selectedText(), QString());
            const double position = resource->scrollFraction();
            evaluate(screen.controller(), QStringLiteral("window.scrollTo(0, 0)"));
            QTRY_COMPARE(resource->scrollFraction(), 0.0);
            QVERIFY(screen.host->grab().save(screenshotPath(QStringLiteral("web-reader.png"))));
            screen.bridge->jump(Anchor::scroll(position));
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(resource->scrollFraction() - position) < 0.02, kWebTimeout);
        }
        // Opened again: the position comes back and the highlight is drawn again.
        const double saved = resource->scrollFraction();
        Screen again(resource);
        QTRY_VERIFY_WITH_TIMEOUT(again.readerShown(), kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(again.controller(),
                     QStringLiteral("document.querySelectorAll('mark[data-qm=\"%1\"]').length").arg(firstID))
                    .toInt() == 1,
            kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(
                evaluate(again.controller(),
                         QStringLiteral("scrollY / (document.documentElement.scrollHeight - innerHeight)"))
                    .toDouble() -
                saved) < 0.02,
            kWebTimeout);
        // Removing takes the marks away and leaves the text as it was.
        const QString before = containerText(again.controller());
        again.bridge->removeHighlight(resource->highlights().first());
        QTRY_COMPARE(
            evaluate(again.controller(), QStringLiteral("document.querySelectorAll('mark').length")).toInt(),
            0);
        QCOMPARE(containerText(again.controller()), before);

        // The segment already chosen changes nothing.
        const int requests = m_server.requests().size();
        again.viewer->readerButton()->click();
        QTest::qWait(200); // no request follows: waits for its absence
        QCOMPARE(m_server.requests().size(), requests);
        QCOMPARE(again.controller()->stage(), Stage::reader);

        // Original and back.
        again.viewer->originalButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(again.originalShown(), kWebTimeout);
        QVERIFY(!resource->readerMode());
        QVERIFY(!again.bridge->canHighlight());
        QVERIFY(again.viewer->originalButton()->isChecked());
        QCOMPARE(evaluate(again.controller(), QStringLiteral("!!document.querySelector('nav')")).toBool(),
                 true);
        again.viewer->readerButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(again.readerShown(), kWebTimeout);
        QVERIFY(resource->readerMode());
    }

    // ---- Offsets in the page ----

    void highlightOffsetsMarkAcrossNodesAndLeaveTextAlone() {
        // A long article: paragraphs of numbered sentences, so ranges and lengths are easy to reason about.
        QByteArray html =
            "<!doctype html><html><head><meta charset=utf-8><title>Long Notes</title></head><body><article>"
            "<h1>Long Notes</h1>";
        for (int p = 0; p < 12; ++p) {
            html += "<p>";
            for (int i = 0; i < 12; ++i)
                html += "Sentence " + QByteArray::number(p * 12 + i) + " says the sea is wide and deep. ";
            html += "<em>Emphasis " + QByteArray::number(p) + "</em> closes it.</p>";
        }
        html += "</article></body></html>";
        m_server.setPage(QStringLiteral("/long"), html);
        Resource* resource = makeResource(QStringLiteral("/long"));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        WebController* c = screen.controller();
        const QString text = containerText(c);
        QVERIFY(text.startsWith(QStringLiteral("\n    Long Notes")));
        QVERIFY(text.endsWith(QStringLiteral("\n  ")));

        // Across a paragraph and an emphasis: one mark per piece of text node, all with the same id.
        const int from = text.indexOf(QStringLiteral("Sentence 10 "));
        const int to = text.indexOf(QStringLiteral("Sentence 14 "));
        QVERIFY(from > 0 && to > from);
        const QString paragraphsBefore =
            evaluate(c, QStringLiteral("document.getElementById('qm-article').innerHTML")).toString();
        const int nodesBefore =
            evaluate(c, QStringLiteral("(function(){var "
                                       "w=document.createTreeWalker(document.getElementById('qm-article'),"
                                       "NodeFilter.SHOW_TEXT),n=0;while(w.nextNode())n++;return n;})()"))
                .toInt();
        QCOMPARE(selectOffsets(c, from, to), text.mid(from, to - from));
        screen.bridge->addHighlight(HighlightCategory::example);
        QTRY_COMPARE(resource->highlights().size(), 1);
        Highlight* across = resource->highlights().first();
        QCOMPARE(across->startOffset(), from);
        QCOMPARE(across->endOffset(), to);
        QCOMPARE(across->text(), text.mid(from, to - from).trimmed()); // trimmed; the offsets keep the blanks
        QVERIFY(across->text().size() < to - from);
        const QString id = uuidText(across->id());
        // The rest of paragraph one, its emphasis, the words after it, and the start of paragraph two.
        QCOMPARE(
            evaluate(c, QStringLiteral("document.querySelectorAll('mark[data-qm=\"%1\"]').length").arg(id))
                .toInt(),
            4);
        QCOMPARE(containerText(c), text); // marks change no text
        screen.bridge->removeHighlight(across);
        QTRY_COMPARE(evaluate(c, QStringLiteral("document.querySelectorAll('mark').length")).toInt(), 0);
        QCOMPARE(evaluate(c, QStringLiteral("document.getElementById('qm-article').innerHTML")).toString(),
                 paragraphsBefore);
        QCOMPARE(
            evaluate(c, QStringLiteral("(function(){var "
                                       "w=document.createTreeWalker(document.getElementById('qm-article'),"
                                       "NodeFilter.SHOW_TEXT),n=0;while(w.nextNode())n++;return n;})()"))
                .toInt(),
            nodesBefore);
        mainContext()->remove(across);

        // Overlapping highlights: the later one's marks sit inside the earlier one's.
        QVERIFY(evaluate(c, QStringLiteral("qmApply('%1', %2, %3, 'qm-key')")
                                .arg(uuidText(QUuid::createUuid()))
                                .arg(from)
                                .arg(from + 40))
                    .toInt() > 0);
        QCOMPARE(evaluate(c, QStringLiteral("qmApply('%1', %2, %3, 'qm-example')")
                                 .arg(uuidText(QUuid::createUuid()))
                                 .arg(from + 20)
                                 .arg(from + 60))
                     .toInt(),
                 2);
        QCOMPARE(
            evaluate(c, QStringLiteral("document.querySelectorAll('mark.qm-key mark.qm-example').length"))
                .toInt(),
            1);
        QCOMPARE(containerText(c), text);
        // Beyond the text: only what lies inside is marked.
        QCOMPARE(
            evaluate(
                c,
                QStringLiteral("qmApply('x', %1, %2, 'qm-key')").arg(text.size() - 2).arg(text.size() + 100))
                .toInt(),
            1);
        QCOMPARE(
            evaluate(
                c,
                QStringLiteral("qmApply('y', %1, %2, 'qm-key')").arg(text.size() + 5).arg(text.size() + 100))
                .toInt(),
            0);
        evaluate(c, QStringLiteral("qmRemove('nothing'); qmJump('nothing');"));

        // A selection longer than 4000: the message is cut, the highlight keeps all of it.
        const int longFrom = text.indexOf(QStringLiteral("Sentence 20 "));
        const int longTo = longFrom + 4500;
        QVERIFY(longTo < text.size());
        selectOffsets(c, longFrom, longTo);
        QTRY_COMPARE(screen.bridge->selectedText().size(), maxSelectionMessageLength);
        screen.bridge->addHighlight(HighlightCategory::keyIdea);
        QTRY_COMPARE(resource->highlights().size(), 1);
        QCOMPARE(resource->highlights().first()->endOffset() - resource->highlights().first()->startOffset(),
                 4500);
        QCOMPARE(resource->highlights().first()->text(), text.mid(longFrom, 4500).trimmed());

        // Selections outside the article, and no selection at all, make no highlight.
        evaluate(c, QStringLiteral(
                        "(function(){var r=document.createRange();r.setStart(document.body.firstChild,0);"
                        "r.setEnd(document.querySelector('#qm-article h1').firstChild,4);"
                        "getSelection().removeAllRanges();getSelection().addRange(r);})()"));
        QCOMPARE(
            evaluate(
                c, QStringLiteral("qmHighlightSelection('%1', 'qm-key')").arg(uuidText(QUuid::createUuid()))),
            QVariant());
        evaluate(c, QStringLiteral("getSelection().removeAllRanges()"));
        screen.bridge->addHighlight(HighlightCategory::keyIdea);
        QTest::qWait(200); // no highlight follows: waits for its absence
        QCOMPARE(resource->highlights().size(), 1);
        while (!resource->highlights().isEmpty())
            mainContext()->remove(resource->highlights().first());
    }

    // A page without the reader's container counts its offsets over the body.
    void offsetsWithoutContainer() {
        Resource* resource = makeResource(QStringLiteral("/other"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        const QString body =
            evaluate(screen.controller(), QStringLiteral("document.body.textContent")).toString();
        const int at = body.indexOf(QStringLiteral("Another page"));
        QVERIFY(at >= 0);
        QCOMPARE(evaluate(screen.controller(),
                          QStringLiteral("qmApply('b', %1, %2, 'qm-key')").arg(at).arg(at + 7))
                     .toInt(),
                 1);
        QCOMPARE(evaluate(screen.controller(), QStringLiteral("document.querySelector('mark').textContent"))
                     .toString(),
                 QStringLiteral("Another"));
        // In the page itself no highlight can be made.
        QVERIFY(!screen.bridge->canHighlight());
        evaluate(screen.controller(), QStringLiteral("getSelection().selectAllChildren(document.body)"));
        screen.bridge->addHighlight(HighlightCategory::keyIdea);
        QTest::qWait(200); // no highlight follows: waits for its absence
        QVERIFY(resource->highlights().isEmpty());
    }

    // ---- The reader page ----

    void readerPageText_data() {
        // The column names must match those fetched in readerPageText. Each row gives the raw
        // article fields and the escaped pieces expected in the page.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("byline");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedMeta");
        // Blanks and line breaks around site and byline are trimmed. The site comes first, with a
        // middle dot between the two.
        QTest::newRow("site and byline") << "Tides"
                                         << " Shore Notes "
                                         << "\nMara Quill "
                                         << "Tides"
                                         << "<p>Shore Notes \u00B7 Mara Quill</p>";
        // A byline of blanks counts as absent, so neither an empty name nor a lone separator is
        // shown.
        QTest::newRow("site only") << "Tides"
                                   << "Shore Notes"
                                   << "  "
                                   << "Tides"
                                   << "<p>Shore Notes</p>";
        // With neither value the paragraph is left out altogether; an empty one would add an
        // element to the header.
        QTest::newRow("neither") << "Tides"
                                 << ""
                                 << ""
                                 << "Tides"
                                 << "";
        // Angle brackets and ampersands are escaped, so markup in a title shows as text. Quotes
        // stay as they are, and so do the blanks around the title, unlike those around site and
        // byline.
        QTest::newRow("markup is text") << " <b>Salt & \"Sea\"</b> "
                                        << "A<B"
                                        << "C>D"
                                        << " &lt;b&gt;Salt &amp; \"Sea\"&lt;/b&gt; "
                                        << "<p>A&lt;B \u00B7 C&gt;D</p>";
    }
    void readerPageText() {
        QFETCH(QString, title);
        QFETCH(QString, site);
        QFETCH(QString, byline);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedMeta);
        const QString content = QStringLiteral("<div><p>Body <b>text</b> &amp; more</p></div>");
        // The page is compared character by character, whitespace included. Inside the article
        // that whitespace is part of the offset count, so a harmless-looking change to the
        // indentation would move stored highlights.
        const QString expected =
            QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
                           "<meta http-equiv=\"Content-Security-Policy\" content=\"") +
            readerContentSecurityPolicy +
            QStringLiteral(
                "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>") +
            expectedTitle + QStringLiteral("</title>\n<style>") + readerPageStyle() +
            QStringLiteral("</style></head>\n<body>\n  <article id=\"qm-article\">\n    <header><h1>") +
            expectedTitle + QStringLiteral("</h1>") + expectedMeta + QStringLiteral("</header>\n    ") +
            content + QStringLiteral("\n  </article>\n</body></html>");
        // The fields of Article run title, byline, site, content, while the data columns have the
        // site before the byline.
        QCOMPARE(readerHTML(Article{title, byline, site, content}), expected);
    }

    // The reader page is loaded as a shell and filled as its document is ready: the document is the one
    // readerHTML describes, text node for text node as far as offsets count.
    void filledPageMatchesReaderHTML() {
        // The content combines bare text, entities, a table without tbody, a pre with a line
        // break, a comment and trailing text. These are the places where filling a page and
        // parsing it whole could lead to different nodes.
        const Article article{
            QStringLiteral("Tides & <Things>"), QStringLiteral("Mara"), QStringLiteral("Shore"),
            QStringLiteral(
                "Lead text <p>One &amp; <b>two</b></p>\n\n<table><tr><td>a</td><td> b </td></tr></table>"
                "<pre>  x &lt; y\n</pre><!--qm-content--><p>trailing</p> tail")};
        StudyWebView view;
        auto* page = new QuietPage(sharedWebProfile(), &view);
        view.setPage(page);
        view.resize(400, 300);
        view.show();
        QWebEngineScript fill;
        fill.setSourceCode(readerFillScript(article.content));
        fill.setWorldId(QWebEngineScript::ApplicationWorld);
        fill.setInjectionPoint(QWebEngineScript::DocumentReady);
        // The script has to be in the page's collection before setHtml, because scripts are
        // injected as a document is created and loaded.
        page->scripts().insert(fill);
        // The spy is created before the load starts, so that a quick finish is not missed.
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        // The shell carries title, byline and site but not the content, which the fill script adds
        // at DocumentReady. The second argument is the base URL against which relative addresses
        // resolve.
        view.setHtml(readerShellHTML(article), m_server.url(QStringLiteral("/article")));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWebTimeout);
        QVariantList answer;
        bool done = false;
        // DOMParser builds the full readerHTML page in a detached document, in the same engine.
        // Comparing textContent covers the offsets, and comparing innerHTML covers the structure
        // around them.
        page->runJavaScript(
            QStringLiteral("(function(html){var other=new DOMParser().parseFromString(html,'text/html');"
                           "var a=document.getElementById('qm-article'),b=other.getElementById('qm-article');"
                           "return [a.textContent, b.textContent, a.innerHTML, b.innerHTML];})(%1)")
                .arg(jsString(readerHTML(article))),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                answer = v.toList();
                done = true;
            });
        QTRY_VERIFY(done);
        // The size is checked first, since at() on a list that is too short would abort the test
        // program.
        QCOMPARE(answer.size(), 4);
        QCOMPARE(answer.at(0).toString(), answer.at(1).toString());
        QCOMPARE(answer.at(2).toString(), answer.at(3).toString());
        // No whitespace separates the heading from the line below it, so "<Things>" runs straight
        // into "Shore". The escaped title reads as plain characters again once parsed.
        QVERIFY(answer.at(0).toString().startsWith(
            QStringLiteral("\n    Tides & <Things>Shore \u00B7 Mara\n    Lead text")));
    }

    // An article larger than the engine takes as one data URL still opens in the reader.
    void largeArticle() {
        QByteArray html = "<!doctype html><html><head><meta charset=utf-8><title>A Very Long "
                          "Record</title></head><body><article><h1>A Very Long Record</h1>";
        const QByteArray sentence = "The tide gauge at the harbour wrote down the height of the water every "
                                    "few minutes, day and night. ";
        // Adds paragraphs of 20 sentences until the page has at least 1800 * 1024 = 1843200 bytes.
        while (html.size() < 1800 * 1024) {
            html += "<p>";
            for (int i = 0; i < 20; ++i)
                html += sentence;
            html += "</p>\n";
        }
        html += "</article></body></html>";
        m_server.setPage(QStringLiteral("/large"), html);
        Resource* resource = makeResource(QStringLiteral("/large"));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        // Guards the purpose of the test: percent-encoded, the page must exceed what the
        // controller puts into a single data URL. If that limit is raised, this fails and asks for
        // a larger article.
        QVERIFY(readerHTML(Article{QStringLiteral("A Very Long Record"),
                                   {},
                                   QStringLiteral("127.0.0.1"),
                                   QString::fromUtf8(html)})
                    .toUtf8()
                    .toPercentEncoding()
                    .size() > WebController::maxReaderPageURLLength);
        // The text is smaller than the HTML because the tags do not count, so the bound is 1700 *
        // 1024. It is high enough to notice an article that was cut off.
        QVERIFY(containerText(screen.controller()).size() > 1700 * 1024);
    }

    void readerPagePolicyAndStyle() {
        // The reader page displays content taken from foreign sites, so these directives shut off
        // scripts, plug-ins, frames, a changed base address and form submission. The directive is
        // passed as the message, so a failure names the missing one.
        for (const char* directive : {"script-src 'none'", "object-src 'none'", "frame-src 'none'",
                                      "base-uri 'none'", "form-action 'none'"})
            QVERIFY2(readerContentSecurityPolicy.contains(QLatin1String(directive)), directive);
        QVERIFY(readerPageStyle().contains(QStringLiteral("color-scheme: light dark;")));
        QVERIFY(readerPageStyle().contains(QStringLiteral("max-width: 700px;")));
        QVERIFY(readerPageStyle().contains(QStringLiteral("--link: #4ac2cc;")));
        QVERIFY(readerPageStyle().contains(
            QStringLiteral("::selection { background: rgba(15, 122, 138, 0.25); }")));
    }

    // Even unsanitised content runs no script in the reader page: its policy forbids it.
    void readerPagePolicyHolds() {
        StudyWebView view;
        view.setPage(new QuietPage(sharedWebProfile(), &view));
        view.resize(400, 300);
        view.show();
        const QString hostile =
            QStringLiteral("<p>x<img src=\"/missing.png\" "
                           "onerror=\"document.documentElement.setAttribute('data-ran','onerror')\"></p>"
                           "<script>document.documentElement.setAttribute('data-ran','script')</script>"
                           "<iframe src=\"/frame-probe\"></iframe><object data=\"/object-probe\"></object>");
        QSignalSpy finished(view.page(), &QWebEnginePage::loadFinished);
        view.setHtml(readerHTML(Article{QStringLiteral("T"), {}, {}, hostile}),
                     m_server.url(QStringLiteral("/article")));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWebTimeout);
        QTest::qWait(300); // no script runs: waits for its absence
        QVariant ran;
        bool done = false;
        view.page()->runJavaScript(QStringLiteral("[document.documentElement.getAttribute('data-ran')]"),
                                   QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                       ran = v.toList().value(0);
                                       done = true;
                                   });
        QTRY_VERIFY(done);
        QVERIFY2(ran.isNull(), qPrintable(ran.toString()));
        QCOMPARE(m_server.requestCount(QStringLiteral("/frame-probe")), 0); // neither frame nor object loads
        QCOMPARE(m_server.requestCount(QStringLiteral("/object-probe")), 0);
    }

    // The article is sanitised before the reader page is built.
    void hostileArticleIsContained() {
        Resource* resource = makeResource(QStringLiteral("/hostile"));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        WebController* c = screen.controller();
        QTest::qWait(300); // no script runs: waits for its absence
        const QVariantList seen =
            evaluate(c, QStringLiteral("[document.documentElement.getAttribute('data-ran'), "
                                       "document.querySelectorAll('script,iframe,form,object').length,"
                                       " document.querySelectorAll('[onerror]').length, "
                                       "document.querySelectorAll('a[href^=\"javascript\"]').length,"
                                       " !!document.querySelector('#qm-article img')]"))
                .toList();
        QCOMPARE(seen.size(), 5);
        QVERIFY2(seen.at(0).isNull(), qPrintable(seen.at(0).toString()));
        QCOMPARE(seen.at(1).toInt(), 0);
        QCOMPARE(seen.at(2).toInt(), 0);
        QCOMPARE(seen.at(3).toInt(), 0);
        QVERIFY(seen.at(4).toBool()); // the image itself stays
        QCOMPARE(resource->title(), QStringLiteral("Harbour Lights"));
    }

    // A DocBook chapter writes its targets as <a id="x"/>, which the HTML parser leaves open around the rest
    // of the chapter: the reader keeps every heading, code block and paragraph, paints them in the text
    // colour, keeps the targets' ids for fragment links, and gives removed links no link look.
    void docBookChapterReadsWhole() {
        m_server.setPage(QStringLiteral("/ch04.html"), fixture(QStringLiteral("docbook.html")));
        Resource* resource = makeResource(QStringLiteral("/ch04.html"));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        WebController* c = screen.controller();
        QCOMPARE(resource->title(), QStringLiteral("Chapter 4. Working with tides"));
        const QVariantList kept = evaluate(c, QStringLiteral(R"JS((function () {
  var a = document.getElementById('qm-article');
  var numbered = 0;
  a.querySelectorAll('p').forEach(function (p) { if (/^Paragraph \d+:/.test(p.textContent)) numbered++; });
  return [a.querySelectorAll('h2, h3').length, a.querySelectorAll('pre').length, numbered,
          a.querySelectorAll('a:not([href])').length > 0, !!document.getElementById('_surges_2')];
})())JS"))
                                      .toList();
        QCOMPARE(kept.size(), 5);
        QCOMPARE(kept.at(0).toInt(), 24); // 6 sections of 3 subsections each
        QCOMPARE(kept.at(1).toInt(), 18);
        QCOMPARE(kept.at(2).toInt(), 18);
        QVERIFY(kept.at(3).toBool()); // the targets stay, empty
        QVERIFY(kept.at(4).toBool());

        // Text and headings in the text colour; only real links in the link colour.
        const QVariantList colours = evaluate(c, QStringLiteral(R"JS((function () {
  var colour = function (e) { return e ? getComputedStyle(e).color : 'missing'; };
  var textOf = function (needle, root) {
    var walker = document.createTreeWalker(root || document.getElementById('qm-article'), NodeFilter.SHOW_TEXT), n;
    while ((n = walker.nextNode())) if (n.data.indexOf(needle) >= 0) return n.parentNode;
    return null;
  };
  return [colour(document.body), colour(textOf('Paragraph 7:')), colour(textOf('largest residual 9 cm')),
          colour(document.querySelector('#qm-article a[href]')), colour(textOf('a scripted link')),
          colour(document.getElementById('lk-file')), colour(document.getElementById('lk-data')),
          colour(document.getElementById('lk-custom')),
          document.querySelectorAll('#lk-file[href], #lk-data[href], #lk-custom[href]').length,
          getComputedStyle(document.body).maxWidth];
})())JS"))
                                         .toList();
        QCOMPARE(colours.size(), 10);
        QCOMPARE(colours.at(9).toString(), QStringLiteral("700px")); // the reader style applies
        const QString text = colours.at(0).toString();
        QCOMPARE(colours.at(1).toString(), text);
        QCOMPARE(colours.at(2).toString(), text);
        QVERIFY2(colours.at(3).toString() != text, qPrintable(colours.at(3).toString()));
        for (int i = 4; i < 8; ++i)
            QVERIFY2(colours.at(i).toString() == text,
                     qPrintable(QString::number(i) + colours.at(i).toString()));
        QCOMPARE(colours.at(8).toInt(), 0);

        // A fragment link lands on its target.
        c->setAssumeUserGestureForTesting(true);
        QTRY_VERIFY(!c->restorePending()); // the second restore would scroll back
        evaluate(c, QStringLiteral("document.querySelector('a[href$=\"#_tide_tables\"]').click()"));
        QTRY_COMPARE(evaluate(c, QStringLiteral("location.hash")).toString(),
                     QStringLiteral("#_tide_tables"));
        evaluate(c, QStringLiteral("document.getElementById('_surges_2').scrollIntoView()"));
        QTRY_VERIFY(evaluate(c, QStringLiteral("scrollY")).toDouble() > 100);
        evaluate(c, QStringLiteral("document.querySelector('a[href$=\"#_tide_tables\"]').click()"));
        QTRY_VERIFY(
            std::abs(evaluate(c, QStringLiteral(
                                     "document.getElementById('_tide_tables').getBoundingClientRect().top"))
                         .toDouble()) < 60);
        evaluate(c, QStringLiteral("scrollTo(0, 0)"));
        QTRY_COMPARE(evaluate(c, QStringLiteral("scrollY")).toDouble(), 0.0);
        QVERIFY(screen.host->grab().save(screenshotPath(QStringLiteral("web-docbook-reader.png"))));
    }

    // A long real chapter (sections of thousands of pixels each): the scroll height is the article's from
    // the first frame, a place is restored in Reader within one line of where it was left, five places
    // from top to bottom, and a highlight's stored fraction is its place in the text.
    void longChapterKeepsItsPlace() {
        QFile chapter(QStringLiteral("/usr/share/debian-reference/ch09.en.html"));
        QVERIFY2(chapter.open(QIODevice::ReadOnly), "debian-reference-en is not installed");
        m_server.setPage(QStringLiteral("/ch09.en.html"), chapter.readAll());
        Resource* resource = makeResource(QStringLiteral("/ch09.en.html"));
        const QString height = QStringLiteral("document.documentElement.scrollHeight");
        const double line = 18 * 1.68; // the reader page's line height
        // Scrolls the text at a place (a fraction of the container text) to the top of the view.
        auto scrollToText = [](WebController* c, double place) {
            return evaluate(c, QStringLiteral(R"JS((function (place) {
  var root = document.getElementById('qm-article');
  var text = root.textContent, target = Math.floor(text.length * place);
  while (target < text.length - 1 && /\s/.test(text[target])) target++;
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT), n, at = 0;
  while ((n = walker.nextNode()) && at + n.data.length <= target) at += n.data.length;
  var range = document.createRange(); range.setStart(n, target - at); range.setEnd(n, Math.min(n.data.length, target - at + 1));
  scrollBy(0, range.getBoundingClientRect().top);
  return [scrollY, target];
})(%1))JS")
                                   .arg(place))
                .toList();
        };
        for (const double place : {0.05, 0.3, 0.5, 0.7, 0.95}) {
            double left = 0;
            {
                Screen screen(resource);
                QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
                WebController* c = screen.controller();
                const double firstHeight = evaluate(c, height).toDouble();
                QTRY_VERIFY(!c->restorePending()); // the second restore would scroll back
                left = scrollToText(c, place).value(0).toDouble();
                QTRY_VERIFY_WITH_TIMEOUT(
                    std::abs(resource->scrollFraction() * (firstHeight - c->webView()->height()) - left) < 2,
                    kWebTimeout);
                QCOMPARE(evaluate(c, height).toDouble(), firstHeight);
                if (place < 0.9) { // near the end the view cannot bring the text to its top
                    // A highlight of a word at the top of the view stores its place in the text.
                    const QVariantList at = scrollToText(c, place);
                    const int start = at.value(1).toInt();
                    const double textLength = containerText(c).size();
                    QVERIFY(!selectOffsets(c, start, start + 4).isEmpty());
                    QTRY_VERIFY(!screen.bridge->selectedText().isEmpty());
                    const qsizetype before = resource->highlights().size();
                    screen.bridge->addHighlight(HighlightCategory::keyIdea);
                    QTRY_COMPARE(resource->highlights().size(), before + 1);
                    Highlight* made = nullptr;
                    for (Highlight* h : resource->highlights())
                        if (h->startOffset() == start) made = h;
                    QVERIFY(made);
                    const auto anchor = made->anchor();
                    QVERIFY(anchor);
                    QVERIFY2(std::abs(anchor->value() - start / textLength) < 0.02,
                             qPrintable(QString::number(anchor->value())));
                    QTRY_VERIFY_WITH_TIMEOUT(
                        std::abs(resource->scrollFraction() * (firstHeight - c->webView()->height()) -
                                 at.value(0).toDouble()) < 2,
                        kWebTimeout);
                    left = at.value(0).toDouble();
                }
            }
            const double stored = resource->scrollFraction();
            Screen again(resource);
            QTRY_VERIFY_WITH_TIMEOUT(again.readerShown(), kWebTimeout);
            QTRY_VERIFY(!again.controller()->restorePending()); // both restores have run
            const double restored = evaluate(again.controller(), QStringLiteral("scrollY")).toDouble();
            QVERIFY2(
                std::abs(restored - left) <= line,
                qPrintable(
                    QStringLiteral("%1: left at %2, restored at %3").arg(place).arg(left).arg(restored)));
            QCOMPARE(resource->scrollFraction(), stored);
        }
    }

    // A page that changed since a highlight was made: the highlight is drawn where its text now stands,
    // near its stored offsets, or not at all when the text is gone; its stored offsets stay as they were.
    void storedHighlightFindsItsTextOnAChangedPage() {
        const QByteArray original = fixture(QStringLiteral("article.html"));
        m_server.setPage(QStringLiteral("/changing"), original);
        Resource* resource = makeResource(QStringLiteral("/changing"));
        const QString phrase = QStringLiteral("The cause is gravity");
        const QString marked = QStringLiteral(
            "Array.from(document.querySelectorAll('mark.qm-hl')).map(function (m) { return m.textContent; })"
            ".join('').trim()");
        {
            Screen screen(resource);
            QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
            const int start = int(containerText(screen.controller()).indexOf(phrase));
            QVERIFY(start > 0);
            // With the line break before it: the offsets cover it, the stored text does not.
            QCOMPARE(selectOffsets(screen.controller(), start - 1, start + int(phrase.size())),
                     QLatin1Char('\n') + phrase);
            QTRY_VERIFY(!screen.bridge->selectedText().isEmpty());
            screen.bridge->addHighlight(HighlightCategory::keyIdea);
            QTRY_COMPARE(resource->highlights().size(), 1);
        }
        Highlight* h = resource->highlights().first();
        const qint64 start = h->startOffset(), end = h->endOffset();
        QCOMPARE(h->text(), phrase);

        struct Version {
            const char* what;
            QByteArray from, to;
            QString drawn;
        };
        const QList<Version> versions{
            {"unchanged", {}, {}, phrase},
            {"text inserted before", "Every coastline breathes", "Every coastline on Earth breathes", phrase},
            {"text removed before", "Every coastline breathes twice a day. ", "", phrase},
            {"the highlight's own text changed", "The cause is gravity", "The reason is gravity", QString()},
        };
        for (const Version& version : versions) {
            QByteArray page = original;
            if (!version.from.isEmpty()) page.replace(version.from, version.to);
            m_server.setPage(QStringLiteral("/changing"), page);
            Screen screen(resource);
            QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(evaluate(screen.controller(), marked).toString(), version.drawn,
                                      kWebTimeout);
            QTest::qWait(200); // waits for the absence of later marks
            QVERIFY2(evaluate(screen.controller(), marked).toString() == version.drawn, version.what);
            QCOMPARE(resource->highlights().size(), 1);
            QCOMPARE(h->startOffset(), start);
            QCOMPARE(h->endOffset(), end);
        }
    }

    // Focus handed back to the page as a Tab focus (what Qt does when the focused widget beside it goes
    // away: a selection-bar button, the Study Panel) leaves the page where it is, with no element focused.
    void focusComingBackLeavesThePlace_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("tab") << int(Qt::TabFocusReason);
        QTest::newRow("backtab") << int(Qt::BacktabFocusReason);
    }
    void focusComingBackLeavesThePlace() {
        QFETCH(int, reason);
        Resource* resource = makeResource(QStringLiteral("/article"));
        Screen screen(resource);
        auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), screen.host.get());
        screen.host->layout()->addWidget(elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        WebController* c = screen.controller();
        QTRY_VERIFY(!c->restorePending()); // the second restore would scroll back
        evaluate(c, QStringLiteral(
                        "window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) / 2)"));
        const double place = evaluate(c, QStringLiteral("scrollY")).toDouble();
        QVERIFY(place > 100);
        QTRY_VERIFY_WITH_TIMEOUT(resource->scrollFraction() > 0.3, kWebTimeout);
        const double stored = resource->scrollFraction();
        screen.host->activateWindow();
        elsewhere->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        c->webView()->setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(c->webView()->hasFocus() || c->webView()->focusProxy()->hasFocus());
        QTest::qWait(400); // waits for the absence of a scroll
        QCOMPARE(evaluate(c, QStringLiteral("scrollY")).toDouble(), place);
        QCOMPARE(evaluate(c, QStringLiteral("document.activeElement === document.body")).toBool(), true);
        QCOMPARE(resource->scrollFraction(), stored);
    }

    // ---- When the reader cannot be used ----

    void readerUnavailable() {
        Resource* resource = makeResource(QStringLiteral("/plain"));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QCOMPARE(toastText(), QStringLiteral("Reader Mode isn’t available for this page"));
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("doc.plaintext"));
        QVERIFY(!screen.controller()->readerMode());
        QVERIFY(screen.viewer->originalButton()->isChecked());
        QVERIFY(resource->readerMode()); // the next opening tries again
        QVERIFY(!screen.bridge->canHighlight());
        QCOMPARE(evaluate(screen.controller(), QStringLiteral("!!document.querySelector('form')")).toBool(),
                 true);
        QCOMPARE(screen.viewer->shownLayer(), nullptr);
    }

    void switchingWhileExtractionPendsIgnoresIt() {
        Resource* resource = makeResource(QStringLiteral("/article"));
        Screen screen(resource, [](WebController* c) { c->setExtractionDelayForTesting(1500); });
        QTRY_VERIFY(screen.controller());
        const int loads = m_server.requestCount(QStringLiteral("/article"));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/article")) >= 1, kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(screen.controller()->step() == WebController::Step::arrived, kWebTimeout);
        QCOMPARE(screen.controller()->stage(), Stage::fetchingForReader);
        screen.controller()->setReaderMode(false);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QTest::qWait(1800); // past the stale extraction, which must change nothing: waits for its absence
        QCOMPARE(screen.controller()->stage(), Stage::original);
        QCOMPARE(
            evaluate(screen.controller(), QStringLiteral("!!document.getElementById('qm-article')")).toBool(),
            false);
        QVERIFY(m_server.requestCount(QStringLiteral("/article")) > loads);
    }

    void noValidURL() {
        auto* resource = new Resource(QStringLiteral("Broken"), ResourceKind::web);
        resource->setUrlString(QStringLiteral("not a url at all"));
        QVERIFY(mainContext()->insert(resource));
        const int before = m_server.requests().size();
        Screen screen(resource);
        QTRY_VERIFY(screen.controller());
        QCOMPARE(screen.controller()->failure(), std::optional<QString>(WebController::noURLFailure));
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLayer());
        QCOMPARE(screen.viewer->failureLabel()->text(), WebController::noURLFailure);
        screen.viewer->tryAgainButton()->click();
        QCOMPARE(screen.controller()->failure(), std::optional<QString>(WebController::noURLFailure));
        QTest::qWait(100); // no request follows: waits for its absence
        QCOMPARE(m_server.requests().size(), before);
    }

    // ---- Failures ----

    void refusedConnectionAndTryAgain() {
        const quint16 port = LoopbackHttpServer::unusedPort();
        auto* resource = new Resource(QStringLiteral("127.0.0.1/article"), ResourceKind::web);
        resource->setUrlString(QStringLiteral("http://127.0.0.1:%1/article").arg(port));
        QVERIFY(mainContext()->insert(resource));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.controller() && screen.controller()->failure(), kWebTimeout);
        QCOMPARE(*screen.controller()->failure(), QStringLiteral("Could not connect to the server."));
        QVERIFY(!screen.controller()->isLoading());
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLayer());
        QCOMPARE(screen.viewer->failureLabel()->text(), QStringLiteral("Could not connect to the server."));
        QCOMPARE(screen.viewer->failureLabel()->textFormat(), Qt::PlainText);
        QVERIFY(screen.host->grab().save(screenshotPath(QStringLiteral("web-failure.png"))));

        // The server comes up; Try Again loads the article.
        LoopbackHttpServer late;
        QVERIFY(late.listen(port));
        late.setPage(QStringLiteral("/article"), fixture(QStringLiteral("article.html")));
        screen.viewer->tryAgainButton()->click();
        QVERIFY(!screen.controller()->failure());
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        QCOMPARE(screen.viewer->shownLayer(), nullptr);
    }

    // A page process that dies leaves the failure with Try Again, not a blank view.
    void crashedPageProcess() {
        Resource* resource = makeResource(QStringLiteral("/article"));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        QWebEnginePage* page = screen.controller()->webView()->page();
        Q_EMIT page->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
        QCOMPARE(screen.controller()->failure(), std::optional<QString>(WebLoadFailure::crashText));
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLayer());
        screen.viewer->tryAgainButton()->click();
        QVERIFY(!screen.controller()->failure());
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
    }

    void neverAnswering() {
        m_server.setNeverAnswers(QStringLiteral("/hang"));
        Resource* resource = makeResource(QStringLiteral("/hang"));
        const int asked = m_server.requestCount(QStringLiteral("/hang"));
        Screen screen(resource); // the 60-second timeout until the request is seen waiting
        QTRY_VERIFY(screen.controller());
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/hang")) > asked, kWebTimeout);
        QVERIFY(!screen.controller()->failure());
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->preparingLayer());
        QVERIFY(screen.host->grab().save(screenshotPath(QStringLiteral("web-preparing.png"))));
        screen.controller()->setRequestTimeoutForTesting(1200);
        QTRY_VERIFY_WITH_TIMEOUT(screen.controller()->failure(), kWebTimeout);
        QCOMPARE(*screen.controller()->failure(), WebLoadFailure::timeoutText);
        QVERIFY(!screen.controller()->isLoading());
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLayer());
    }

    // In Original the page is seen while it loads, with the thin bar along the top.
    void originalLoadShowsTopBar() {
        m_server.setNeverAnswers(QStringLiteral("/hang"));
        Resource* resource = makeResource(QStringLiteral("/hang"));
        resource->setReaderMode(false);
        Screen screen(resource, [](WebController* c) { c->setRequestTimeoutForTesting(1500); });
        QTRY_VERIFY(screen.controller() && screen.controller()->isLoading());
        QTRY_VERIFY(screen.viewer->topProgressBar()->isVisible());
        QCOMPARE(screen.viewer->shownLayer(), nullptr);
        QCOMPARE(screen.viewer->topProgressBar()->height(), 2);
        QCOMPARE(screen.viewer->topProgressBar()->width(), screen.controller()->webView()->width());
        QTRY_VERIFY_WITH_TIMEOUT(screen.controller()->failure(), kWebTimeout);
        QVERIFY(!screen.viewer->topProgressBar()->isVisible());
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLayer());
    }

    // A page that has arrived but waits forever for one of its images is shown at the timeout.
    void arrivedPageWithHangingPartIsShown() {
        m_server.setNeverAnswers(QStringLiteral("/hang.png"));
        QByteArray html = fixture(QStringLiteral("article.html"));
        html.replace("<p class=\"byline\">",
                     "<p><img src=\"/hang.png\" alt=\"chart\"></p><p class=\"byline\">");
        m_server.setPage(QStringLiteral("/slow"), html);
        Resource* resource = makeResource(QStringLiteral("/slow"));
        Screen screen(resource);
        // Once the document is there (a busy machine can take seconds), the timeout comes soon.
        QTRY_VERIFY(screen.controller());
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(screen.controller(), QStringLiteral("location.pathname")).toString(),
            QStringLiteral("/slow"), kWebTimeout);
        screen.controller()->setRequestTimeoutForTesting(1200);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        QVERIFY(!screen.controller()->failure());
        QCOMPARE(resource->title(), QStringLiteral("A Study of Tides"));
    }

    // An address that answers with a file says so at once, in both modes; nothing is saved.
    void fileAddressIsNotAWebPage_data() {
        QTest::addColumn<bool>("readerMode");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("reader, pdf") << true << QByteArray("application/pdf");
        QTest::newRow("original, pdf") << false << QByteArray("application/pdf");
        QTest::newRow("original, zip") << false << QByteArray("application/zip");
    }
    void fileAddressIsNotAWebPage() {
        QFETCH(bool, readerMode);
        QFETCH(QByteArray, type);
        LoopbackHttpServer::Response file;
        file.contentType = type;
        file.body = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        m_server.setResponse(QStringLiteral("/paper.pdf"), file);
        Resource* resource = makeResource(QStringLiteral("/paper.pdf"));
        resource->setReaderMode(readerMode);
        QElapsedTimer clock;
        clock.start();
        Screen screen(resource); // the 60-second request timeout stays as it is
        if (type == "application/xml") {
            QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
            QTest::qWait(300); // waits for the absence of a failure
            QVERIFY(!screen.controller()->failure());
            QVERIFY(screen.controller()->showsArticle());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen.controller() && screen.controller()->failure(), kWebTimeout);
        QVERIFY(clock.elapsed() < WebController::requestTimeoutMs / 2);
        QCOMPARE(*screen.controller()->failure(), WebLoadFailure::notAWebPageText(QString::fromLatin1(type)));
        QCOMPARE(screen.controller()->step(), WebController::Step::notAWebPage);
        QVERIFY(!screen.controller()->isLoading());
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLayer());
        QCOMPARE(screen.viewer->failureLabel()->text(), *screen.controller()->failure());
        if (readerMode)
            QVERIFY(screen.host->grab().save(screenshotPath(QStringLiteral("web-not-a-page.png"))));
    }

    // In Original a page that has arrived and then stalls stays readable at the timeout.
    void stalledPageStaysReadableInOriginal() {
        // The article's text has arrived; a script after it never does, so the document never completes.
        m_server.setNeverAnswers(QStringLiteral("/stall.js"));
        QByteArray html = fixture(QStringLiteral("article.html"));
        html.replace("</article>", "</article><script src=\"/stall.js\"></script>");
        m_server.setPage(QStringLiteral("/stalled"), html);
        Resource* resource = makeResource(QStringLiteral("/stalled"));
        resource->setReaderMode(false);
        Screen screen(resource);
        // Once the document is there (a busy machine can take seconds), the timeout comes soon.
        QTRY_VERIFY(screen.controller());
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(screen.controller(), QStringLiteral("location.pathname")).toString(),
            QStringLiteral("/stalled"), kWebTimeout);
        QVERIFY(screen.controller()->isLoading());
        screen.controller()->setRequestTimeoutForTesting(500);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.controller()->isLoading(), kWebTimeout);
        WebController* c = screen.controller();
        QVERIFY2(!c->failure(), qPrintable(c->failure().value_or(QString())));
        QCOMPARE(c->step(), WebController::Step::arrivedInPart);
        QCOMPARE(screen.viewer->shownLayer(), nullptr);
        QVERIFY(c->showsArticle());
        QVERIFY(
            evaluate(c, QStringLiteral("document.body.textContent")).toString().contains("Every coastline"));
        QTRY_COMPARE(resource->title(), QStringLiteral("A Study of Tides"));
        // The position is kept as in any page.
        QTRY_VERIFY(!c->restorePending());
        evaluate(c, QStringLiteral(
                        "window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) * 0.4)"));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(resource->scrollFraction() - 0.4) < 0.02, kWebTimeout);
    }

    // Reload asks the server again, even for a page the engine may keep by its Last-Modified: in Reader
    // the whole extraction runs again on the page as it is now.
    void reloadFetchesThePageAnew_data() {
        QTest::addColumn<bool>("readerMode");
        QTest::newRow("reader") << true;
        QTest::newRow("original") << false;
    }
    void reloadFetchesThePageAnew() {
        QFETCH(bool, readerMode);
        const QString path = readerMode ? QStringLiteral("/versioned-reader") : QStringLiteral("/versioned");
        auto version = [this, path](const QByteArray& words) {
            LoopbackHttpServer::Response page;
            QByteArray html = fixture(QStringLiteral("article.html"));
            html.replace("Every coastline breathes", words + " Every coastline breathes");
            page.body = html;
            page.cacheable = true;
            page.headers.append({QByteArray("Last-Modified"), QByteArray("Mon, 01 Jan 2024 00:00:00 GMT")});
            m_server.setResponse(path, page);
        };
        version("VERSION ONE.");
        Resource* resource = makeResource(path);
        resource->setReaderMode(readerMode);
        Screen screen(resource);
        auto shown = [&screen, readerMode] {
            return readerMode ? screen.readerShown() : screen.originalShown();
        };
        auto text = [&screen] {
            return evaluate(screen.controller(), QStringLiteral("document.body.textContent")).toString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kWebTimeout);
        QVERIFY(text().contains(QStringLiteral("VERSION ONE.")));
        version("VERSION TWO.");
        for (int reloads = 1; reloads <= 2; ++reloads) {
            const int requests = m_server.requestCount(path);
            screen.viewer->reloadButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(path) == requests + 1 && shown(), kWebTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(text().contains(QStringLiteral("VERSION TWO.")), kWebTimeout);
            QCOMPARE(screen.controller()->stage(), readerMode ? Stage::reader : Stage::original);
        }
    }

    // A page whose text has arrived but which never finishes loading is read in Reader at the timeout.
    void pageThatNeverFinishesIsReadInReader() {
        LoopbackHttpServer::Response page;
        page.body = fixture(QStringLiteral("article.html"));
        page.stallAfter = page.body.indexOf("</article>");
        m_server.setResponse(QStringLiteral("/never-finishes"), page);
        Resource* resource = makeResource(QStringLiteral("/never-finishes"));
        Screen screen(resource);
        // Once the document is there (a busy machine can take seconds), the timeout comes soon.
        QTRY_VERIFY(screen.controller());
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(screen.controller(), QStringLiteral("location.pathname")).toString(),
            QStringLiteral("/never-finishes"), kWebTimeout);
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->preparingLayer());
        screen.controller()->setRequestTimeoutForTesting(500);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        QVERIFY(!screen.controller()->failure());
        QVERIFY(containerText(screen.controller()).contains(QStringLiteral("Living things care too")));
        QCOMPARE(resource->title(), QStringLiteral("A Study of Tides"));
    }

    // An address the engine shows as a file itself (a video, which never reports a finished load; an
    // image) is not a web page, said as soon as its response is in, in both modes.
    void shownFileIsNotAWebPage_data() {
        QTest::addColumn<bool>("readerMode");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("reader, video") << true << QByteArray("video/webm");
        QTest::newRow("original, video") << false << QByteArray("video/webm");
        QTest::newRow("reader, image") << true << QByteArray("image/png");
        QTest::newRow("original, text") << false << QByteArray("text/plain");
        QTest::newRow("original, XHTML served as XML") << false << QByteArray("application/xml");
    }
    void shownFileIsNotAWebPage() {
        QFETCH(bool, readerMode);
        QFETCH(QByteArray, type);
        LoopbackHttpServer::Response file;
        file.contentType = type;
        if (type == "image/png") {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QBuffer buffer(&file.body);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        } else if (type == "text/plain") {
            file.body = "Plain words, no markup.\n";
        } else if (type == "application/xml") {
            file.body =
                "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>X</title>"
                "</head><body><p>An XHTML page.</p></body></html>";
        } else {
            // The start of a WebM file (its EBML header), the rest never comes.
            file.body =
                QByteArray::fromHex("1a45dfa39f4286810142f7810142f2810442f381084282847765626d42878104428581"
                                    "02") +
                QByteArray(512 * 1024, '\0');
            file.stallAfter = 4096;
        }
        const QString path = QStringLiteral("/file-") + QString::number(readerMode) + QLatin1Char('-') +
                             QString::fromLatin1(type).replace(QLatin1Char('/'), QLatin1Char('-'));
        m_server.setResponse(path, file);
        Resource* resource = makeResource(path);
        resource->setReaderMode(readerMode);
        QElapsedTimer clock;
        clock.start();
        Screen screen(resource); // the 60-second request timeout stays as it is
        if (type == "application/xml") {
            QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
            QTest::qWait(300); // waits for the absence of a failure
            QVERIFY(!screen.controller()->failure());
            QVERIFY(screen.controller()->showsArticle());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen.controller() && screen.controller()->failure(), kWebTimeout);
        QVERIFY(clock.elapsed() < WebController::requestTimeoutMs / 2);
        QCOMPARE(*screen.controller()->failure(), WebLoadFailure::notAWebPageText(QString::fromLatin1(type)));
        QCOMPARE(screen.controller()->step(), WebController::Step::notAWebPage);
        QVERIFY(!screen.controller()->isLoading());
        QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLayer());
        QTest::qWait(300); // waits for the absence of a later change
        QVERIFY(screen.controller()->failure());
        QVERIFY(!screen.viewer->topProgressBar()->isVisible());
    }

    // In Original, the page's own refresh to an address that does not load is not the article's failure:
    // the article stays (or comes back), and the page is not let go there by itself again.
    void pageOwnNavigationFailureKeepsTheArticle() {
        const quint16 port = LoopbackHttpServer::unusedPort();
        QByteArray html = fixture(QStringLiteral("article.html"));
        html.replace("<title>", "<meta http-equiv=\"refresh\" content=\"1;url=http://127.0.0.1:" +
                                    QByteArray::number(port) + "/gone\"><title>");
        m_server.setPage(QStringLiteral("/refreshing"), html);
        Resource* resource = makeResource(QStringLiteral("/refreshing"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        WebController* c = screen.controller();
        const int loads = m_server.requestCount(QStringLiteral("/refreshing"));
        // The refresh comes a second after the load and fails; the article is loaded again once.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/refreshing")) == loads + 1,
                                 kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QTest::qWait(2500); // waits for the absence of a second refresh and of a failure
        QVERIFY2(!c->failure(), qPrintable(c->failure().value_or(QString())));
        QCOMPARE(screen.viewer->shownLayer(), nullptr);
        QCOMPARE(m_server.requestCount(QStringLiteral("/refreshing")), loads + 1);
        QCOMPARE(c->webView()->url().path(), QStringLiteral("/refreshing"));
        QVERIFY(
            evaluate(c, QStringLiteral("document.body.textContent")).toString().contains("Every coastline"));
        QVERIFY2(
            c->showsArticle(),
            qPrintable(QStringLiteral("step %1 document %2").arg(int(c->step())).arg(int(c->document()))));
        // Try Again or Reload does not bring the refresh's failure back either.
        screen.viewer->reloadButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/refreshing")) == loads + 2,
                                 kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QTest::qWait(2000); // waits for the absence of a failure
        QVERIFY(!c->failure());
        QVERIFY(c->showsArticle());
    }

    // A page's own script opens no window and does not take the learner away; tracking stays on.
    void scriptedPopupIsRefused() {
        QByteArray html = fixture(QStringLiteral("article.html"));
        html.replace("</body>",
                     "<script>window.open('/other'); setTimeout(function () { window.open('/other', "
                     "'_blank'); }, 200);</script></body>");
        m_server.setPage(QStringLiteral("/popups"), html);
        Resource* resource = makeResource(QStringLiteral("/popups"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        WebController* c = screen.controller();
        // The page's own pop-ups come and are refused: waits for the absence of a navigation.
        QTest::qWait(600);
        evaluate(c, QStringLiteral("window.open('/other')"));
        QTest::qWait(300); // waits for the absence of a navigation
        QCOMPARE(c->webView()->url().path(), QStringLiteral("/popups"));
        QVERIFY(c->showsArticle());
        evaluate(c, QStringLiteral(
                        "window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) * 0.6)"));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(resource->scrollFraction() - 0.6) < 0.02, kWebTimeout);
        QVERIFY(resource->progress() > 0.5);
    }

    // In Original, links to local files and inline pages say they can't be opened (the learner's clicks).
    void localLinksInOriginal() {
        m_server.setPage(QStringLiteral("/ch04-original.html"), fixture(QStringLiteral("docbook.html")));
        Resource* resource = makeResource(QStringLiteral("/ch04-original.html"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        WebController* c = screen.controller();
        auto toastID = [] { return AppState::shared().toast() ? AppState::shared().toast()->id : QUuid(); };
        for (const char* id : {"lk-file", "lk-data"}) {
            const QUuid before = toastID();
            // A click made by the page's script is not the learner's.
            evaluate(c, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
            QTest::qWait(300); // no toast follows: waits for its absence
            QCOMPARE(toastID(), before);
            clickElement(c, QString::fromLatin1(id));
            QTRY_VERIFY_WITH_TIMEOUT(toastID() != before, kWebTimeout);
            QCOMPARE(toastText(), WebController::linkRefused);
            QCOMPARE(c->webView()->url().path(), QStringLiteral("/ch04-original.html"));
        }
        QVERIFY(m_opened.isEmpty());
    }

    // ---- Messages ----

    void forgedMessagesAreIgnored() {
        Resource* resource = makeResource(QStringLiteral("/forged"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QTest::qWait(400); // no forged message moves the record: waits for its absence
        const QString probe = evaluate(screen.controller(),
                                       QStringLiteral("document.documentElement.getAttribute('data-probe')"))
                                  .toString();
        QCOMPARE(probe, QStringLiteral("webkit:undefined qt:undefined qmRestore:undefined"));
        QCOMPARE(resource->scrollFraction(), 0.0);
        QCOMPARE(resource->progress(), 0.0);
        // The page's own functions do not replace ours.
        evaluate(screen.controller(), QStringLiteral("qmRestore(0.5)"));
        QCOMPARE(evaluate(screen.controller(),
                          QStringLiteral("document.documentElement.getAttribute('data-hijacked')")),
                 QVariant());
        // Our own messages still arrive.
        evaluate(screen.controller(),
                 QStringLiteral(
                     "window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) * 0.25)"));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(resource->scrollFraction() - 0.25) < 0.02, kWebTimeout);
    }

    void messagesAreChecked() {
        Resource* resource = makeResource(QStringLiteral("/other"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QTRY_VERIFY(!screen.controller()->restorePending());
        WebController* c = screen.controller();
        auto post = [c](const QString& body) {
            evaluate(c, QStringLiteral("window.webkit.messageHandlers.qmweb.postMessage(%1)").arg(body));
        };
        post(QStringLiteral("{type: 'scroll', f: 7}"));
        QTRY_COMPARE(resource->scrollFraction(), 1.0);
        QCOMPARE(resource->progress(), 1.0);
        post(QStringLiteral("{type: 'scroll', f: -3}"));
        QTRY_COMPARE(resource->scrollFraction(), 0.0);
        QCOMPARE(resource->progress(), 1.0); // progress never falls
        post(QStringLiteral("{type: 'scroll', f: NaN}"));
        post(QStringLiteral("{type: 'scroll', f: '0.5'}"));
        post(QStringLiteral("{type: 'scroll'}"));
        post(QStringLiteral("{type: 'Scroll', f: 0.5}"));
        post(QStringLiteral("{f: 0.5}"));
        post(QStringLiteral("[0.5]"));
        post(QStringLiteral("'scroll'"));
        post(QStringLiteral("{type: 'sel', text: 42}"));
        QTRY_COMPARE(screen.bridge->selectedText(), QString());
        post(QStringLiteral("{type: 'sel', text: 'x'.repeat(5000)}"));
        QTRY_COMPARE(screen.bridge->selectedText().size(), maxSelectionMessageLength);
        post(QStringLiteral("{type: 'scroll', f: 0.5}"));
        QTRY_COMPARE(resource->scrollFraction(), 0.5); // and nothing before it moved it
    }

    // ---- Links, end to end ----

    void readerLinks() {
        Resource* resource = makeResource(QStringLiteral("/article"));
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.readerShown(), kWebTimeout);
        WebController* c = screen.controller();
        c->setAssumeUserGestureForTesting(true);
        QTRY_VERIFY(!c->restorePending()); // the second restore would scroll back
        const int capturesBefore = lookups().size();
        auto click = [c](const char* id) {
            evaluate(c, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
        };
        // A fragment of the article's own page is followed inside the reader page.
        click("lk-frag");
        QTRY_VERIFY(evaluate(c, QStringLiteral("location.hash")).toString() == QStringLiteral("#springs"));
        QVERIFY(evaluate(c, QStringLiteral("scrollY")).toDouble() > 0);
        QCOMPARE(lookups().size(), capturesBefore);
        // Anything else is saved for later, and the reader page stays.
        for (const char* id : {"lk-other", "lk-self", "lk-mail", "lk-blank"}) {
            const int before = lookups().size();
            click(id);
            QTRY_COMPARE_WITH_TIMEOUT(lookups().size(), before + 1, kWebTimeout);
            QCOMPARE(toastText(), QStringLiteral("Link saved to Lookup Later"));
            QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("arrow.uturn.down.circle"));
        }
        QStringList saved;
        for (const CaptureItem* item : lookups().mid(capturesBefore))
            saved.append(item->text());
        QVERIFY2(saved.contains(m_server.url(QStringLiteral("/other")).toString()),
                 qPrintable(saved.join(' ')));
        QVERIFY(saved.contains(m_server.url(QStringLiteral("/article")).toString()));
        QVERIFY(saved.contains(QStringLiteral("mailto:tides@example.org")));
        QTest::qWait(300); // the reader page stays: waits for the absence of a navigation
        QCOMPARE(c->stage(), Stage::reader);
        QVERIFY(evaluate(c, QStringLiteral("!!document.getElementById('qm-article')")).toBool());
        QVERIFY(m_opened.isEmpty());
    }

    void originalLinksUnlocked() {
        Resource* resource = makeResource(QStringLiteral("/article"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        WebController* c = screen.controller();
        // A page-made link to another application is refused without a click...
        evaluate(c, QStringLiteral("document.getElementById('lk-mail').click()"));
        QTest::qWait(400); // nothing is opened: waits for its absence
        QVERIFY(m_opened.isEmpty());
        // ...and handed to the desktop through AppState::openLink when the learner clicks it.
        clickElement(c, QStringLiteral("lk-mail"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, kWebTimeout);
        QCOMPARE(m_opened.first(), QUrl(QStringLiteral("mailto:tides@example.org")));
        QCOMPARE(c->stage(), Stage::original);

        // A new window opens in place.
        clickElement(c, QStringLiteral("lk-blank"));
        QTRY_COMPARE_WITH_TIMEOUT(c->webView()->url(), m_server.url(QStringLiteral("/other")), kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading(), kWebTimeout);
        // The page followed from the article neither moves nor raises the article's record, nor renames it.
        QVERIFY(!c->showsArticle());
        const double progress = resource->progress();
        evaluate(c,
                 QStringLiteral("window.webkit.messageHandlers.qmweb.postMessage({type: 'scroll', f: 0.9})"));
        QTest::qWait(300); // the record does not move: waits for the absence of a change
        QCOMPARE(resource->scrollFraction(), 0.0);
        QCOMPARE(resource->progress(), progress);
        QCOMPARE(resource->title(), QStringLiteral("A Study of Tides"));
    }

    void originalLinksLocked() {
        Resource* resource = makeResource(QStringLiteral("/article"));
        resource->setReaderMode(false);
        QWidget study; // Lock needs a study window
        study.show();
        FocusEngine::shared().start(QStringLiteral("Read about tides"), nullptr, resource, FocusMode::lock);
        QVERIFY(FocusEngine::shared().isLocked());
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        WebController* c = screen.controller();
        c->setAssumeUserGestureForTesting(true);
        // A mail link is parked, not opened.
        int before = lookups().size();
        evaluate(c, QStringLiteral("document.getElementById('lk-mail').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(lookups().size(), before + 1, kWebTimeout);
        QCOMPARE(lookups().last()->text(), QStringLiteral("mailto:tides@example.org"));
        QCOMPARE(toastText(), QStringLiteral("Saved for later"));
        QVERIFY(m_opened.isEmpty());
        // A new window for a web address is parked too.
        before = lookups().size();
        clickElement(c, QStringLiteral("lk-blank"));
        QTRY_COMPARE_WITH_TIMEOUT(lookups().size(), before + 1, kWebTimeout);
        QCOMPARE(lookups().last()->text(), m_server.url(QStringLiteral("/other")).toString());
        QCOMPARE(c->webView()->url().path(), QStringLiteral("/article"));
        // A web link is followed.
        evaluate(c, QStringLiteral("document.getElementById('lk-other').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(c->webView()->url().path(), QStringLiteral("/other"), kWebTimeout);
        QVERIFY(m_opened.isEmpty());
        FocusEngine::shared().end();
    }

    // The web view's context menu goes through the focus-time trimming.
    void contextMenuTrimming() {
        auto makeMenu = [] {
            auto* menu = new QMenu;
            menu->addAction(QStringLiteral("Look Up"));
            menu->addSeparator();
            menu->addAction(QStringLiteral("Search the Web"))
                ->setObjectName(QString::fromLatin1(kSearchWebMenuItem));
            menu->addAction(QStringLiteral("Share"))->setObjectName(QString::fromLatin1(kShareMenuItem));
            menu->addSeparator();
            menu->addAction(QStringLiteral("Copy"));
            return std::unique_ptr<QMenu>(menu);
        };
        auto texts = [](QMenu* menu) {
            QStringList out;
            for (QAction* a : menu->actions())
                out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
            return out;
        };
        auto open = makeMenu();
        trimStudyWebViewMenu(open.get());
        QCOMPARE(texts(open.get()), QStringList({"Look Up", "-", "Search the Web", "Share", "-", "Copy"}));
        Resource* resource = makeResource(QStringLiteral("/other"));
        QWidget study; // Lock needs a study window
        study.show();
        FocusEngine::shared().start(QStringLiteral("Focus"), nullptr, resource, FocusMode::lock);
        auto locked = makeMenu();
        trimStudyWebViewMenu(locked.get());
        QCOMPARE(texts(locked.get()), QStringList({"Look Up", "-", "Copy"}));
        FocusEngine::shared().end();
    }

    // ---- Bridge slots ----

    void bridgeSlots() {
        Resource* resource = makeResource(QStringLiteral("/article"));
        auto screen = std::make_unique<Screen>(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen->readerShown(), kWebTimeout);
        // Region capture: the rectangle is in the viewer area's points.
        std::optional<QImage> image;
        bool called = false;
        screen->bridge->captureRegion(QRectF(100, 80, 300, 120), [&](std::optional<QImage> i) {
            image = i;
            called = true;
        });
        QVERIFY(called);
        QVERIFY(image);
        QCOMPARE(image->size() / image->devicePixelRatio(), QSize(300, 120));
        int dark = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                dark += qGray(image->pixel(x, y)) < 128;
        QVERIFY2(dark > 50, "the capture shows the article's text");
        called = false;
        screen->bridge->captureRegion(QRectF(-500, -500, 10, 10), [&](std::optional<QImage> i) {
            image = i;
            called = true;
        });
        QVERIFY(called);
        QVERIFY(!image);

        // jumpToHighlight in the page itself falls back to the highlight's anchor.
        auto* highlight =
            new Highlight(HighlightCategory::keyIdea, QStringLiteral("x"), Anchor::scroll(0.75));
        QVERIFY(mainContext()->insert(highlight));
        screen->controller()->setReaderMode(false);
        QTRY_VERIFY_WITH_TIMEOUT(screen->originalShown(), kWebTimeout);
        QTRY_VERIFY(!screen->controller()->restorePending());
        screen->bridge->jumpToHighlight(highlight);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(resource->scrollFraction() - 0.75) < 0.02, kWebTimeout);
        // In the page itself no highlight is made.
        screen->bridge->addHighlight(HighlightCategory::keyIdea);
        QTest::qWait(100); // no highlight follows: waits for its absence
        QVERIFY(resource->highlights().isEmpty());
        mainContext()->remove(highlight);

        // Once the screen is gone the slots do nothing and captures complete with none.
        ViewerBridge* bridge = screen->bridge.release();
        QPointer<WebController> controller = screen->controller();
        screen.reset();
        QTRY_VERIFY(!controller);
        called = false;
        bridge->captureRegion(QRectF(0, 0, 50, 50), [&](std::optional<QImage> i) {
            image = i;
            called = true;
        });
        QVERIFY(called);
        QVERIFY(!image);
        bridge->jump(Anchor::scroll(0.2));
        bridge->addHighlight(HighlightCategory::keyIdea);
        QCOMPARE(bridge->currentAnchor(), std::optional<Anchor>(Anchor::scroll(resource->scrollFraction())));
        delete bridge;
    }

    void titleAdoption() {
        // A title the learner typed is kept; the page's own replaces the host-and-path one.
        Resource* typed = makeResource(QStringLiteral("/other"), QStringLiteral("My notes on the sea"));
        typed->setReaderMode(false);
        {
            Screen screen(typed);
            QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
            QTest::qWait(200); // the title stays: waits for the absence of a change
            QCOMPARE(typed->title(), QStringLiteral("My notes on the sea"));
        }
        Resource* fresh = makeResource(QStringLiteral("/other"));
        fresh->setReaderMode(false);
        Screen screen(fresh);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QTRY_COMPARE(fresh->title(), QStringLiteral("Another Page"));
    }

    // After the screen goes away, the page's messages no longer reach the controller.
    void hiddenScreenDetaches() {
        Resource* resource = makeResource(QStringLiteral("/other"));
        resource->setReaderMode(false);
        Screen screen(resource);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
        QPointer<WebController> first = screen.controller();
        QPointer<StudyWebView> view = first->webView();
        screen.viewer->hide();
        QVERIFY(!screen.viewer->controller());
        QTRY_VERIFY(!first);
        QTRY_VERIFY(!view);
        screen.viewer->show();
        QTRY_VERIFY(screen.viewer->controller());
        QVERIFY(screen.viewer->controller() != first);
        QTRY_VERIFY_WITH_TIMEOUT(screen.originalShown(), kWebTimeout);
    }
};

QUILLMERE_TEST_MAIN_ON_OWN_DISPLAY(TestWebViewer)
#include "tst_webviewer.moc"
