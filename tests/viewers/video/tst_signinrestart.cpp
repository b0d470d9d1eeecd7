// labels: web gui
// The sign-in to the video site across restarts: each step runs in a process of its own on one data
// folder, as the application does from one launch to the next.
#include "app/AppState.h"
#include "app/YouTubeSession.h"
#include "library/GeneralSettings.h"
#include "model/Store.h"
#include "model/YouTubeService.h"
#include "platform/WebCookies.h"
#include "platform/WebProfile.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "viewers/video/SignInModel.h"

#include <QLabel>
#include <QNetworkCookie>
#include <QProcess>
#include <QPushButton>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <cstdio>

namespace {

constexpr int kStepTimeout = 60000;
constexpr char kStepVariable[] = "QUILLMERE_SIGNIN_STEP";
constexpr char kPortVariable[] = "QUILLMERE_SIGNIN_PORT";
const QString signedInText = QStringLiteral("Signed in — Premium applies to every video");
const QString signedOutText = QStringLiteral("Sign in to use YouTube Premium (no ads)");

YouTubeService loopbackService(quint16 port) {
    YouTubeService s;
    s.domain = QStringLiteral("video.localhost");
    s.webHost = QStringLiteral("www.video.localhost");
    s.consentHost = QStringLiteral("consent.video.localhost");
    s.signInHost = QStringLiteral("accounts.signin.localhost");
    s.signInDomain = QStringLiteral("signin.localhost");
    s.scheme = QStringLiteral("http");
    s.port = port;
    return s;
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool waitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kStepTimeout);
}

QStringList cookieNames() {
    QStringList names;
    bool answered = false;
    webCookies().list(qApp, [&](const QList<CookieKey>& cookies) {
        for (const CookieKey& key : cookies)
            names << QString::fromUtf8(key.name);
        answered = true;
    });
    waitUntil([&] { return answered; });
    names.sort();
    return names;
}

// One launch of the application's part under test; prints what it saw, one "key=value" a line.
int runStep(const QString& step) {
    const auto port = quint16(qEnvironmentVariableIntValue(kPortVariable));
    setYouTubeServiceForTesting(loopbackService(port));
    if (!mainContext()) return 2;
    if (step == QLatin1String("signIn")) {
        // A cookie of another site, which sign-out must leave alone.
        QNetworkCookie keep("KEEP", "1");
        keep.setDomain(QStringLiteral("elsewhere.localhost"));
        keep.setPath(QStringLiteral("/"));
        keep.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        sharedWebProfile()->cookieStore()->setCookie(keep, QUrl(QStringLiteral("http://elsewhere.localhost/")));
        // A secure cookie of the site, as the real sign-in sets them: sent, and deleted, over https only.
        QNetworkCookie secure("SSID", "2");
        secure.setDomain(QStringLiteral(".video.localhost"));
        secure.setPath(QStringLiteral("/"));
        secure.setSecure(true);
        secure.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        sharedWebProfile()->cookieStore()->setCookie(secure, QUrl(QStringLiteral("https://www.video.localhost/")));
        auto* model = new SignInModel();
        model->webView()->resize(520, 640);
        model->webView()->show();
        const bool finished = waitUntil([&] { return model->finished(); });
        say(QStringLiteral("finished=%1").arg(finished));
        delete model;
    } else {
        auto* settings = new GeneralSettings();
        settings->show();
        // The first check answers signed out until the cookies are known; a signed-in one follows.
        (void)QTest::qWaitFor([&] { return settings->youtubeLabel()->text() == signedInText; }, 5000);
        say(QStringLiteral("label=") + settings->youtubeLabel()->text());
        say(QStringLiteral("button=") + settings->youtubeButton()->text());
        if (step == QLatin1String("signOut") && settings->youtubeLabel()->text() == signedInText) {
            settings->youtubeButton()->click();
            waitUntil([&] { return settings->youtubeLabel()->text() == signedOutText; });
            say(QStringLiteral("afterSignOut=") + settings->youtubeLabel()->text());
        }
        say(QStringLiteral("cookies=") + cookieNames().join(QLatin1Char(',')));
        delete settings;
    }
    return 0;
}

} // namespace

class TestSignInRestart : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;

    // Runs one step in a new process on this test's data folder; its "key=value" lines.
    QHash<QString, QString> step(const QString& name) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kStepVariable), name);
        env.insert(QString::fromLatin1(kPortVariable), QString::number(m_server.port()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QHash<QString, QString> seen;
        // The step talks to this process's server: the event loop keeps running meanwhile.
        if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kStepTimeout * 2)) {
            child.kill();
            child.waitForFinished();
            return seen;
        }
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0) seen.insert(line.left(eq), line.mid(eq + 1));
        }
        seen.insert(QStringLiteral("exit"), QString::number(child.exitCode()));
        return seen;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_server.listen());
        // The sign-in service sets its own cookie and returns to the video site, which sets the
        // session cookie; both kept for a day, as real sign-in cookies are kept.
        LoopbackHttpServer::Response login;
        login.body = "<!doctype html><title>Sign in</title><script>setTimeout(function(){"
                     "location.href='http://www.video.localhost:' + location.port + '/signin-done';}, 100);"
                     "</script>";
        login.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "SID=s; Domain=signin.localhost; Path=/; Max-Age=86400"));
        m_server.setResponse(QStringLiteral("/ServiceLogin"), login);
        LoopbackHttpServer::Response done;
        done.body = "<!doctype html><title>Signed in</title><p>Welcome back.</p>";
        done.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "SAPISID=never-shown; Domain=video.localhost; Path=/; Max-Age=86400"));
        done.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "PREF=f1; Path=/; Max-Age=86400"));
        m_server.setResponse(QStringLiteral("/signin-done"), done);
    }

    // Signed in in one launch: the next launch's Settings say so, and its Sign Out removes the cookies
    // stored by the earlier launch, for good.
    void signInLastsAcrossRestarts() {
        const auto signIn = step(QStringLiteral("signIn"));
        QCOMPARE(signIn.value(QStringLiteral("finished")), QStringLiteral("1"));

        const auto next = step(QStringLiteral("check"));
        QCOMPARE(next.value(QStringLiteral("label")), signedInText);
        QCOMPARE(next.value(QStringLiteral("button")), QStringLiteral("Sign Out"));
        QCOMPARE(next.value(QStringLiteral("cookies")), QStringLiteral("KEEP,PREF,SAPISID,SID,SSID"));

        const auto out = step(QStringLiteral("signOut"));
        QCOMPARE(out.value(QStringLiteral("label")), signedInText);
        QCOMPARE(out.value(QStringLiteral("afterSignOut")), signedOutText);
        QCOMPARE(out.value(QStringLiteral("cookies")), QStringLiteral("KEEP"));

        const auto after = step(QStringLiteral("check"));
        QCOMPARE(after.value(QStringLiteral("label")), signedOutText);
        QCOMPARE(after.value(QStringLiteral("button")), QStringLiteral("Sign In…"));
        QCOMPARE(after.value(QStringLiteral("cookies")), QStringLiteral("KEEP"));
    }

    // The engine's cookie file of an earlier session, read for names and domains only.
    void cookieFileOfAnotherProcess() {
        QVERIFY(ProfileCookies::readCookieFile(QStringLiteral("/nonexistent/Cookies")).isEmpty());
        QTemporaryFile notADatabase;
        QVERIFY(notADatabase.open());
        notADatabase.write("not a database");
        notADatabase.flush();
        QVERIFY(ProfileCookies::readCookieFile(notADatabase.fileName()).isEmpty());
    }
};

int main(int argc, char** argv) {
    const QString childStep = qEnvironmentVariable(kStepVariable);
    // A step inherits the data folder of the test that started it.
    if (childStep.isEmpty()) QuillmereTest::isolateEnvironment();
    prepareWebEngine();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (!childStep.isEmpty()) return runStep(childStep);
    TestSignInRestart tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_signinrestart.moc"
