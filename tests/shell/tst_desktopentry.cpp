// labels: unit
// The launcher entry: `cmake --install` puts the program, a valid desktop entry and its icon in place, and
// the entry reads as an installed application under the id the program gives itself.
#include "support/TestEnvironment.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestDesktopEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void installedEntryIsValid() {
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // Both tools come from the system, so a machine without them skips the test rather than
        // failing it.
        if (cmake.isEmpty() || validate.isEmpty()) QSKIP("cmake or desktop-file-validate is not installed");
        // A throwaway prefix keeps the system untouched and is deleted at the end of the test.
        QTemporaryDir prefix;
        // cmake --install wants the build folder, which is taken to be the one holding the
        // program, so the binary must stay at the top of the build tree.
        const QString build = QFileInfo(QStringLiteral(QUILLMERE_BINARY)).absolutePath();
        QProcess install;
        install.start(cmake, {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix.path()});
        QVERIFY(install.waitForFinished(60000));
        // The exit code means something only once the process has finished; on failure cmake's own
        // error text becomes the test message.
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("bin/quillmere"))).isExecutable());
        QVERIFY(QFile::exists(
            prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/quillmere.svg"))));
        const QString entry = prefix.filePath(QStringLiteral("share/applications/quillmere.desktop"));
        QVERIFY(QFile::exists(entry));
        QProcess check;
        check.start(validate, {entry});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());

        // The validator checks only the format. Reading the entry back through the program's own
        // parser checks that the values are the expected ones.
        const auto read = DesktopEntry::read(entry, QStringLiteral("quillmere"));
        QVERIFY(read);
        QCOMPARE(read->name, QStringLiteral("Quillmere"));
        QCOMPARE(read->icon, QStringLiteral("quillmere"));
        QCOMPARE(read->type, QStringLiteral("Application"));
        QCOMPARE(read->startupWMClass, QStringLiteral("Quillmere"));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
