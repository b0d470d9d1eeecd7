// labels: web gui
// Where the web engine writes when a page opens: under XDG_DATA_HOME only inside the data folder. Each
// case runs in a process of its own (this same program), since the data folder and the profile are
// fixed once per process.
#include "platform/WebProfile.h"
#include "model/DataFolder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

#include <cstdio>

namespace {

constexpr char kChildVariable[] = "QUILLMERE_PROFILE_FOLDERS_CHILD";

// What lies under XDG_DATA_HOME outside the data folder.
QStringList strayEntries() {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString dataFolder = dataFolderURL();
    QStringList found;
    QDirIterator it(dataHome, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == dataFolder || path.startsWith(dataFolder + QLatin1Char('/'))) continue;
        if (dataFolder.startsWith(path + QLatin1Char('/'))) continue; // a folder the data folder lies in
        found << path;
    }
    return found;
}

// Opens a page in the shared profile, then prints what it left outside the data folder, one a line.
int runChild() {
    QWebEnginePage page(sharedWebProfile());
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.setHtml(QStringLiteral("<p>page</p>"), QUrl(QStringLiteral("http://article.localhost/")));
    if (!QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 30000) || !loaded.first().first().toBool()) return 2;
    // The engine writes its settings from threads of its own after the profile is made: waiting for
    // the absence of stray files, ending early once one shows.
    (void)QTest::qWaitFor([] { return !strayEntries().isEmpty(); }, 5000);
    for (const QString& path : strayEntries())
        std::printf("%s\n", qPrintable(path));
    return 0;
}

} // namespace

class TestWebProfileFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openingAPageWritesUnderTheDataHomeOnlyInsideTheDataFolder_data() {
        QTest::addColumn<bool>("ownHome");
        QTest::newRow("data folder in XDG_DATA_HOME") << false;
        QTest::newRow("data folder elsewhere (QUILLMERE_HOME)") << true;
    }

    void openingAPageWritesUnderTheDataHomeOnlyInsideTheDataFolder() {
        QFETCH(bool, ownHome);
        const QString base = QuillmereTest::privateDir() + QLatin1Char('/') + QString::number(ownHome);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
        if (ownHome)
            env.insert(QStringLiteral("QUILLMERE_HOME"), base + QStringLiteral("/home"));
        else
            env.remove(QStringLiteral("QUILLMERE_HOME"));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/data")));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(90000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QString stray = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        if (ownHome)
            QEXPECT_FAIL("", "Qt 6.4 makes a named profile's settings file in its default folder before "
                             "the profile can be given its own", Continue);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
    }
};

int main(int argc, char** argv) {
    const bool child = !qEnvironmentVariableIsEmpty(kChildVariable);
    // A child inherits the private folders of the test that started it.
    if (!child) QuillmereTest::isolateEnvironment();
    prepareWebEngine();
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication app(argc, argv);
    if (child) return runChild();
    TestWebProfileFolders tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_webprofilefolders.moc"
