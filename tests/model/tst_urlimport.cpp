// labels: unit
#include "model/Models.h"
#include "model/Store.h"
#include "model/URLImport.h"
#include "model/YouTubeService.h"
#include "support/TestEnvironment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

using Items = QList<std::pair<QString, QString>>;

// Items come back in the order they stand in the address, duplicates included, with escapes such
// as %26 decoded. Comparing the whole list therefore also fails on an extra, missing or reordered
// parameter, which a lookup by name would miss.
Items queryItems(const QUrl& url) {
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

// A loopback stand-in for the video service's title endpoint. It records every request target and
// answers with the current answer, holds the request until release(), or never answers.
class TitleServer : public QObject {
public:
    enum class Mode { answer, hold, never };
    Mode mode = Mode::answer;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body = "{}";
    // Grows over the whole run and is never cleared, so tests either compare its size before and
    // after or search it for an address of their own.
    QList<QByteArray> targets;

    // No port is given, so the system picks a free one; port() has a usable value only after this
    // has returned true.
    bool listen() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Sockets stay children of this object and are not deleted earlier, so a pointer
                // used as a key in m_buffers is not reused for a later connection.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    void release() {
        // The list is emptied before the first answer goes out, so a request is answered once
        // however often release() is called. A socket destroyed in the meantime shows up as a null
        // QPointer and is skipped.
        for (QTcpSocket* socket : std::exchange(m_held, {}))
            if (socket) respond(socket);
    }

private:
    void read(QTcpSocket* socket) {
        // A request may arrive in several pieces, so the bytes are collected per socket until the
        // blank line that ends the header is there.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        // The request line reads like "GET /oembed?url=... HTTP/1.1"; the second word is the
        // target. It is recorded before the mode is looked at, so held and unanswered requests are
        // counted too.
        targets << buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        buffer.clear();
        if (mode == Mode::hold) m_held << socket;
        if (mode == Mode::answer) respond(socket);
    }
    // Status, content type and body are read at this moment, not when the request came in: a held
    // request gets whatever the fields contain at release().
    void respond(QTcpSocket* socket) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\nContent-Type: " + contentType +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the written bytes have been sent, in line with the Connection: close
        // header.
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace

// Qt Test runs the slots in the order declared, all on one store and one server. Server settings,
// recorded requests and finished addresses carry over from one test to the next, so each test sets
// the mode it needs and recognises its own request by a unique address.
class TestURLImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void serviceAddresses();
    void makeResourceTable_data();
    void makeResourceTable();
    void titleAnswer_data();
    void titleAnswer();
    void titleChangedByLearnerIsKept();
    void deletedResourceIsLeftAlone_data();
    void deletedResourceIsLeftAlone();
    void unansweredRequestTimesOut();

private:
    // Adds a video with an id of its own; with waitForRequest, returns once the server has the request.
    Resource* addVideo(bool waitForRequest = true);
    // Waits until the title request of resource has finished and its answer was handled.
    bool waitForAnswer(const Resource* resource, int timeoutMs = 5000);

    // Declared before m_store, so it is destroyed after it: the store is gone before its directory
    // is removed.
    QTemporaryDir m_dir;
    // Never cleared. A lookup is meaningful only for an address requested once, which is why
    // addVideo() numbers its videos.
    QList<QUrl> m_finished; // addresses of the finished title requests
    int m_videos = 0;
    std::unique_ptr<Store> m_store;
    // Obtained from m_store and not deleted here.
    ModelContext* m_context = nullptr;
    TitleServer m_server;
};

void TestURLImport::initTestCase() {
    QString error;
    m_store = Store::open(m_dir.filePath(Store::fileName), &error);
    QVERIFY2(m_store, qPrintable(error));
    m_context = m_store->mainContext();
    // With autosave on, hasChanges() could turn false just because a save had run, and the check
    // in deletedResourceIsLeftAlone() would prove nothing.
    m_context->setAutosaveEnabled(false);

    // No request leaves the machine: every title request goes to the loopback server.
    QVERIFY(m_server.listen());
    // Built after listen(), since the port is not known before, and installed before the first
    // fetch, so that no request uses the default host.
    YouTubeService service;
    service.scheme = QStringLiteral("http");
    service.webHost = QStringLiteral("127.0.0.1");
    service.port = m_server.port();
    setYouTubeServiceForTesting(service);
    m_server.status = 500;

    // The first request makes the shared network manager; its finished signal tells when an answer
    // has been handled (the reply's own handler runs within the same emission).
    Resource probe;
    probe.setUrlString(service.watchURL(QStringLiteral("probe")).toString());
    fetchVideoTitle(&probe);
    // Found as a child of the application object, so this lookup has to follow the fetch that
    // creates it.
    auto* network = qApp->findChild<QNetworkAccessManager*>();
    QVERIFY(network);
    // The request is already under way, but its finished signal needs the event loop, which does
    // not run before the wait below; the probe's answer is therefore not missed.
    connect(network, &QNetworkAccessManager::finished, this,
            [this](QNetworkReply* reply) { m_finished << reply->url(); });
    // Keeps the probe, a local object, alive until its request has finished, and proves that
    // m_finished is being filled before other tests depend on it.
    QVERIFY(waitForAnswer(&probe));
}

// Uses a default-constructed service, not the one installed for testing, to pin the public
// addresses. In the second one the inner ? and = appear as %3F and %3D, so the video address
// remains a single value of url.
void TestURLImport::serviceAddresses() {
    const YouTubeService service;
    QCOMPARE(service.watchURL(QStringLiteral("abc123")).toString(QUrl::FullyEncoded),
             QStringLiteral("https://www.youtube.com/watch?v=abc123"));
    QCOMPARE(
        service.oEmbedURL(QStringLiteral("https://www.youtube.com/watch?v=abc123"))
            .toString(QUrl::FullyEncoded),
        QStringLiteral("https://www.youtube.com/oembed?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc123"
                       "&format=json"));
}

void TestURLImport::makeResourceTable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");  // "web", "youtube" or "refused"
    QTest::addColumn<QString>("title"); // web: the title; youtube: the video id
    QTest::addColumn<QString>("url");   // web: the stored address

    auto web = [](const char* row, const QString& text, const QString& title, const QString& url) {
        QTest::newRow(row) << text << QStringLiteral("web") << title << url;
    };
    auto video = [](const char* row, const QString& text, const QString& id) {
        QTest::newRow(row) << text << QStringLiteral("youtube") << id << QString();
    };
    // Title and url stay empty because the test returns before reading them for a refused row.
    auto refused = [](const char* row, const QString& text) {
        QTest::newRow(row) << text << QStringLiteral("refused") << QString() << QString();
    };

    // The title loses its final slash while the stored address keeps it.
    web("trimmed, scheme added", QStringLiteral("  \texample.com/guides/intro/ \n"),
        QStringLiteral("example.com/guides/intro"), QStringLiteral("https://example.com/guides/intro/"));
    web("host only", QStringLiteral("example.com"), QStringLiteral("example.com"),
        QStringLiteral("https://example.com"));
    web("host and slash", QStringLiteral("example.com/"), QStringLiteral("example.com"),
        QStringLiteral("https://example.com/"));
    web("upper-case scheme", QStringLiteral("HTTPS://example.com/path"), QStringLiteral("example.com/path"),
        QStringLiteral("https://example.com/path"));
    // Only the title can show the letter case here: addresses are compared as QUrl, which
    // lower-cases the host.
    web("host letter case kept", QStringLiteral("Example.COM/Path"), QStringLiteral("Example.COM/Path"),
        QStringLiteral("https://Example.COM/Path"));
    web("host as written, without user and port",
        QStringLiteral("https://reader@Docs.Example.org:8443/Intro/"),
        QStringLiteral("Docs.Example.org/Intro"),
        QStringLiteral("https://reader@Docs.Example.org:8443/Intro/"));
    web("query and fragment kept", QStringLiteral("http://example.com/a?q=1#part"),
        QStringLiteral("example.com/a"), QStringLiteral("http://example.com/a?q=1#part"));
    web("escapes kept in title", QStringLiteral("example.com/a%20b/"), QStringLiteral("example.com/a%20b"),
        QStringLiteral("https://example.com/a%20b/"));
    // Being on the video host is not enough. Without a recognised video path or a v parameter the
    // address becomes an ordinary web resource.
    web("channel is no video", QStringLiteral("youtube.com/channel/abc123"),
        QStringLiteral("youtube.com/channel/abc123"), QStringLiteral("https://youtube.com/channel/abc123"));
    web("path words are case-sensitive", QStringLiteral("youtube.com/Embed/abc123"),
        QStringLiteral("youtube.com/Embed/abc123"), QStringLiteral("https://youtube.com/Embed/abc123"));
    web("bare short-link host", QStringLiteral("youtu.be"), QStringLiteral("youtu.be"),
        QStringLiteral("https://youtu.be"));
    web("short-link host and slash", QStringLiteral("https://youtu.be/"), QStringLiteral("youtu.be"),
        QStringLiteral("https://youtu.be/"));
    // A host must equal the domain or end in a dot plus the domain: m.youtube.com counts further
    // down, notyoutube.com does not, though both end in the same letters.
    web("look-alike main domain", QStringLiteral("notyoutube.com/watch?v=abc123"),
        QStringLiteral("notyoutube.com/watch"), QStringLiteral("https://notyoutube.com/watch?v=abc123"));
    web("look-alike short-link host", QStringLiteral("evilyoutu.be/abc123"),
        QStringLiteral("evilyoutu.be/abc123"), QStringLiteral("https://evilyoutu.be/abc123"));
    web("domain as a prefix", QStringLiteral("youtube.com.example.net/watch?v=abc123"),
        QStringLiteral("youtube.com.example.net/watch"),
        QStringLiteral("https://youtube.com.example.net/watch?v=abc123"));

    refused("two words", QStringLiteral("two words"));
    refused("empty", QString());
    refused("blanks", QStringLiteral("  \t\n "));
    // Without a scheme, the part before the colon can be read as one. The row with port 8443 above
    // is accepted because it spells out https.
    refused("machine name with port", QStringLiteral("localhost:8080/path"));
    refused("http-prefixed host, no scheme", QStringLiteral("httpbin.org/get"));
    refused("scheme httpx", QStringLiteral("httpx://a.b/c"));
    refused("scheme http+unix", QStringLiteral("http+unix://a.b"));
    refused("javascript", QStringLiteral("javascript:alert(1)"));
    refused("file", QStringLiteral("file:///etc/passwd"));
    refused("ftp", QStringLiteral("ftp://files.example.com/x"));
    refused("scheme only", QStringLiteral("https://"));

    video("watch", QStringLiteral("youtube.com/watch?v=abc123"), QStringLiteral("abc123"));
    video("shorts", QStringLiteral("https://www.youtube.com/shorts/abc123"), QStringLiteral("abc123"));
    video("embed", QStringLiteral("https://www.youtube.com/embed/abc123"), QStringLiteral("abc123"));
    video("live", QStringLiteral("https://www.youtube.com/live/abc123"), QStringLiteral("abc123"));
    video("v", QStringLiteral("https://www.youtube.com/v/abc123"), QStringLiteral("abc123"));
    // On the main domain the v parameter goes before the path, giving "second", not "first".
    video("v query wins", QStringLiteral("youtube.com/embed/first?v=second"), QStringLiteral("second"));
    video("first v query", QStringLiteral("youtube.com/watch?feature=share&v=abc123&v=other"),
          QStringLiteral("abc123"));
    // A bare v without an equals sign does not count, so the id comes from the path. In the next
    // row v= does count: the result is still a video, with an id that is present but empty.
    video("v without value", QStringLiteral("youtube.com/embed/abc123?v"), QStringLiteral("abc123"));
    video("v with empty value", QStringLiteral("youtube.com/watch?v="), QString());
    video("short link", QStringLiteral("youtu.be/abc123"), QStringLiteral("abc123"));
    // The opposite of "v query wins": on the short-link host the id comes from the path, and
    // v=other has no say.
    video("short link, query ignored", QStringLiteral("youtu.be/abc123?t=42&v=other"),
          QStringLiteral("abc123"));
    video("short-link subdomain", QStringLiteral("https://www.youtu.be/abc123"), QStringLiteral("abc123"));
    video("mobile subdomain", QStringLiteral("m.youtube.com/watch?v=abc123"), QStringLiteral("abc123"));
    video("music subdomain", QStringLiteral("https://music.youtube.com/watch?v=abc123&list=x"),
          QStringLiteral("abc123"));
    video("privacy embed", QStringLiteral("www.youtube-nocookie.com/embed/abc123"), QStringLiteral("abc123"));
    video("upper case", QStringLiteral("HTTPS://YOUTU.BE/abc123"), QStringLiteral("abc123"));
    // The id is stored decoded, %26 as & and %23 as #. Such ids show whether building the watch
    // address escapes them again.
    video("id with & and #", QStringLiteral("youtu.be/a%26b%23c"), QStringLiteral("a&b#c"));
    video("id with + and =", QStringLiteral("youtube.com/watch?v=a%2Bb%3Dc"), QStringLiteral("a+b=c"));
    video("id with %, space, ü", QStringLiteral("youtu.be/a%25b%20%C3%BC"), QStringLiteral("a%b ü"));
}

void TestURLImport::makeResourceTable() {
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, url);

    // Taken before the call, so a refusal is also shown to leave no half-made resource in the
    // context.
    const qsizetype before = m_context->all(RecordType::Resource).size();
    Resource* resource = makeResource(text, m_context);
    if (kind == QLatin1String("refused")) {
        QCOMPARE(resource, nullptr);
        QCOMPARE(m_context->all(RecordType::Resource).size(), before);
        return;
    }
    QVERIFY(resource);
    QCOMPARE(resource->context(), m_context);
    QCOMPARE(resource->kindRaw(), kind);
    if (kind == QLatin1String("web")) {
        QCOMPARE(resource->title(), title);
        // Compared as QUrl, so differences in scheme or host case do not matter. A missing address
        // becomes an empty one and fails against the row.
        QCOMPARE(QUrl(resource->urlString().value_or(QString())), QUrl(url));
        QCOMPARE(resource->youtubeID(), std::nullopt);
        return;
    }
    // Checked without returning to the event loop after makeResource(), so no answer can have
    // replaced the placeholder yet.
    QCOMPARE(resource->title(), youtubePlaceholderTitle);
    QCOMPARE(resource->youtubeID(), std::optional<QString>(title));
    // The stored address is the service's watch page for the id, whatever the typed form; the id is
    // one query value and cannot add parameters or a fragment.
    const QUrl watch(resource->urlString().value_or(QString()), QUrl::StrictMode);
    QVERIFY(watch.isValid());
    QCOMPARE(watch.host(), youtubeService().webHost);
    QCOMPARE(watch.path(), QStringLiteral("/watch"));
    QVERIFY(!watch.hasFragment());
    // For the id a&b#c this must be the single pair v and a&b#c. An unescaped & would add a second
    // pair, and an unescaped # would cut the value short and give a fragment.
    QCOMPARE(queryItems(watch), (Items{{QStringLiteral("v"), title}}));
    const QUrl oEmbed = youtubeService().oEmbedURL(*resource->urlString());
    QVERIFY(!oEmbed.hasFragment());
    QCOMPARE(queryItems(oEmbed), (Items{{QStringLiteral("url"), *resource->urlString()},
                                        {QStringLiteral("format"), QStringLiteral("json")}}));
}

Resource* TestURLImport::addVideo(bool waitForRequest) {
    // Counted before the resource is made, so a request that arrives early still raises the count
    // above it.
    const qsizetype seen = m_server.targets.size();
    Resource* resource = makeResource(QStringLiteral("https://youtu.be/video%1").arg(++m_videos), m_context);
    if (!resource) return nullptr;
    // The wait runs the event loop, which the server needs as well because it lives in the same
    // thread. If no request comes in time, the caller gets nullptr.
    if (waitForRequest && !QTest::qWaitFor([&] { return m_server.targets.size() > seen; })) return nullptr;
    return resource;
}

// Builds the request address from the stored one and looks it up in m_finished, so it also
// succeeds if the request ended before the call. Failed and timed-out requests count as finished.
// The resource must still exist when this is called.
bool TestURLImport::waitForAnswer(const Resource* resource, int timeoutMs) {
    const QUrl request = youtubeService().oEmbedURL(resource->urlString().value_or(QString()));
    return QTest::qWaitFor([&] { return m_finished.contains(request); }, timeoutMs);
}

void TestURLImport::titleAnswer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");

    const QString placeholder = youtubePlaceholderTitle;
    const qint64 cap = titleRequestLimits().maxBytes;
    // Makes valid JSON of exactly size bytes. With the title "Fits" the text before the padding is
    // 23 bytes and the closing quote and brace are 2, so size - 25 letters x are added. The size
    // must be larger than this fixed text.
    auto padded = [](const char* title, qint64 size) {
        QByteArray body = QByteArray("{\"title\":\"") + title + "\",\"pad\":\"";
        body += QByteArray(size - body.size() - 2, 'x');
        return body + "\"}";
    };
    // Markup and & must come through unchanged: the title is plain text, not HTML.
    QTest::newRow("json title") << 200 << QByteArray("application/json")
                                << QByteArray(R"({"title":"Real <b>title</b> & more","author_name":"A"})")
                                << QStringLiteral("Real <b>title</b> & more");
    QTest::newRow("html error page") << 500 << QByteArray("text/html")
                                     << QByteArray(
                                            "<html><head><title>Error</title></head><body>500</body></html>")
                                     << placeholder;
    // The body decides, not the status: a readable title is used even with 404.
    QTest::newRow("json title, status 404")
        << 404 << QByteArray("application/json") << QByteArray(R"({"title":"Still read"})")
        << QStringLiteral("Still read");
    QTest::newRow("no title") << 200 << QByteArray("application/json") << QByteArray(R"({"author_name":"A"})")
                              << placeholder;
    QTest::newRow("empty title") << 200 << QByteArray("application/json") << QByteArray(R"({"title":""})")
                                 << placeholder;
    // A number is not converted to text, so the placeholder stays.
    QTest::newRow("title not text") << 200 << QByteArray("application/json") << QByteArray(R"({"title":42})")
                                    << placeholder;
    QTest::newRow("array") << 200 << QByteArray("application/json") << QByteArray(R"(["title"])")
                           << placeholder;
    QTest::newRow("within the size cap")
        << 200 << QByteArray("application/json") << padded("Fits", cap - 16) << QStringLiteral("Fits");
    // The body is well-formed and has a title, so only the size limit can explain why the
    // placeholder stays.
    QTest::newRow("beyond the size cap")
        << 200 << QByteArray("application/json") << padded("Too big", cap + 4096) << placeholder;
}

void TestURLImport::titleAnswer() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    m_server.mode = TitleServer::Mode::answer;
    m_server.status = status;
    m_server.contentType = contentType;
    m_server.body = body;

    // There is no need to wait for the request to arrive, as waiting for the answer below includes
    // that.
    Resource* resource = addVideo(false);
    QVERIFY(resource);
    QVERIFY(waitForAnswer(resource));
    QCOMPARE(resource->title(), title);

    // What went over the wire: the oEmbed path with the stored address and the format.
    const Items expected{{QStringLiteral("url"), *resource->urlString()},
                         {QStringLiteral("format"), QStringLiteral("json")}};
    // The list also has requests from earlier tests, so the one for this video is searched for,
    // not taken from the end.
    const auto sent =
        std::find_if(m_server.targets.cbegin(), m_server.targets.cend(), [&](const QByteArray& t) {
            // A target has only path and query; the host is put in front to make it a full
            // address. Comparing decoded items leaves the exact escaping open.
            const QUrl request(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(t));
            return request.path() == QLatin1String("/oembed") && queryItems(request) == expected;
        });
    QVERIFY(sent != m_server.targets.cend());
}

// Holding the answer fixes the order: request sent, title edited, answer delivered. Without it the
// answer could come before the edit, and nothing would be tested.
void TestURLImport::titleChangedByLearnerIsKept() {
    m_server.mode = TitleServer::Mode::hold;
    m_server.status = 200;
    m_server.body = R"({"title":"Fetched"})";
    Resource* resource = addVideo();
    QVERIFY(resource);
    resource->setTitle(QStringLiteral("My own title"));
    m_server.release();
    // The title must be checked after the answer was handled, otherwise the test would pass before
    // anything could overwrite it.
    QVERIFY(waitForAnswer(resource));
    QCOMPARE(resource->title(), QStringLiteral("My own title"));
}

void TestURLImport::deletedResourceIsLeftAlone_data() {
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("deleted, not yet destroyed") << false;
    QTest::newRow("deleted and destroyed") << true;
}

void TestURLImport::deletedResourceIsLeftAlone() {
    QFETCH(bool, destroyed);
    m_server.mode = TitleServer::Mode::hold;
    m_server.status = 200;
    m_server.body = R"({"title":"Fetched"})";
    // Clears changes left by earlier tests. A resource that is added and removed without a save in
    // between should then leave nothing pending, which the hasChanges() check below relies on.
    QVERIFY(m_context->save());
    Resource* resource = addVideo();
    QVERIFY(resource);
    // Id and address are copied now because the resource may be gone by the time they are needed.
    const QUuid id = resource->id();
    const QString address = *resource->urlString();
    QPointer<Resource> watch(resource);
    m_context->remove(resource);
    if (destroyed) {
        // Carries out the pending deferred deletion at once, so that the object is gone before the
        // answer is released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
    }
    m_server.release();
    // waitForAnswer() would read the resource, which may no longer exist, so the request address
    // is built from the copy.
    const QUrl request = youtubeService().oEmbedURL(address);
    QVERIFY(QTest::qWaitFor([&] { return m_finished.contains(request); }));
    QCOMPARE(m_context->find<Resource>(id), nullptr);
    QVERIFY(!m_context->hasChanges());
    // Even in the first row the object may be destroyed while the wait runs the event loop, so its
    // title is read only if it is still there.
    if (watch) QCOMPARE(watch->title(), youtubePlaceholderTitle);
}

void TestURLImport::unansweredRequestTimesOut() {
    m_server.mode = TitleServer::Mode::never;
    const int saved = titleRequestLimits().timeoutMs;
    // Lowered just while the request is started. The old value is put back before the first check,
    // since a failing QVERIFY returns at once and would leave 300 ms in force for later requests.
    titleRequestLimits().timeoutMs = 300;
    Resource* resource = addVideo();
    titleRequestLimits().timeoutMs = saved;
    QVERIFY(resource);
    // Ten times the 300 ms limit leaves room for a slow machine. The server never answers, so the
    // request can finish only by being given up.
    QVERIFY(waitForAnswer(resource, 3000));
    QCOMPARE(resource->title(), youtubePlaceholderTitle);
}

QUILLMERE_TEST_GUILESS_MAIN(TestURLImport)
#include "tst_urlimport.moc"
