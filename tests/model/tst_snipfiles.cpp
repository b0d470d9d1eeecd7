// labels: unit
#include "model/DataFolder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// The QVERIFY here returns from this helper alone, so a failed open marks the test as failed while
// the caller carries on. The QFile destructor flushes and closes the file. The default bytes are
// no real image, since these tests look at names and file types, not at content.
void writeFile(const QString& path, const QByteArray& data = "png") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

// Snip names come from notes and records, which the learner or a tampered store can change.
class TestSnipFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        writeFile(snipsFolderURL() + "/good.png");
        writeFile(dataFolderURL() + "/outside.png");
        // A backslash is legal in a Linux file name, so this file exists and the backslash row is
        // refused for its name, not because nothing is there.
        writeFile(snipsFolderURL() + "/back\\slash.png");
        QDir(snipsFolderURL()).mkdir("folder");
        QFile::link(dataFolderURL() + "/outside.png", snipsFolderURL() + "/escape.png");
        QFile::link("/dev/zero", snipsFolderURL() + "/zero.png");
        QFile::link(snipsFolderURL() + "/good.png", snipsFolderURL() + "/alias.png");
    }

    void snipFilePath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readable");
        QTest::newRow("plain") << "good.png" << true;
        QTest::newRow("link inside") << "alias.png" << true;
        QTest::newRow("missing") << "nothing.png" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("traversal") << "../outside.png" << false;
        QTest::newRow("deep traversal") << "../../../../dev/zero" << false;
        QTest::newRow("absolute") << dataFolderURL() + "/outside.png" << false;
        QTest::newRow("backslash") << "back\\slash.png" << false;
        // QString keeps its length past the NUL. Cut at the NUL, as a C string is, the name would
        // become good.png, which exists.
        QTest::newRow("nul") << QString("good.png") + QChar(0) + "x" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("link out") << "escape.png" << false;
        QTest::newRow("device") << "zero.png" << false;
    }
    void snipFilePath() {
        QFETCH(QString, name);
        QFETCH(bool, readable);
        const auto path = ::snipFilePath(name);
        QCOMPARE(bool(path), readable);
        // The slash at the end keeps out a sibling folder whose name merely starts like the snips
        // folder's.
        if (path) QVERIFY(path->startsWith(QDir(snipsFolderURL()).canonicalPath() + "/"));
    }

    // QtTest runs slots in declaration order, so escape.png is still there when snipFilePath
    // checks its row, and only goes here.
    void removeSnipFile() {
        // Refused twice, first with no such file and then with one, so the refusal in the second
        // call cannot come from the file being absent.
        QVERIFY(!::removeSnipFile("../Quillmere.store"));
        writeFile(dataFolderURL() + "/Quillmere.store");
        QVERIFY(!::removeSnipFile("../Quillmere.store"));
        QVERIFY(QFile::exists(dataFolderURL() + "/Quillmere.store"));
        QVERIFY(!::removeSnipFile("folder"));
        QVERIFY(QDir(snipsFolderURL() + "/folder").exists());
        // A link goes, what it points to stays.
        QVERIFY(::removeSnipFile("escape.png"));
        QVERIFY(QFile::exists(dataFolderURL() + "/outside.png"));
        writeFile(snipsFolderURL() + "/gone.png");
        QVERIFY(::removeSnipFile("gone.png"));
        QVERIFY(!QFile::exists(snipsFolderURL() + "/gone.png"));
        QVERIFY(!::removeSnipFile("gone.png"));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSnipFiles)
#include "tst_snipfiles.moc"
