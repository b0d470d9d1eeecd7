// labels: unit
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The data folder is fixed once per process, so each QUILLMERE_HOME form runs in a child: this same
// binary started with "--child". It reports the folder, the store's path and whether the subfolders
// existed before their first use.
int runChild() {
    // Each line has the form key=value, which homeForms() splits at the first '='. The stream is
    // flushed when it goes out of scope at the return, before the process ends.
    QTextStream out(stdout);
    const QString folder = dataFolderURL();
    out << "folder=" << folder << '\n';
    // Asked before pdfsFolderURL() is called below, because that call is the first use that
    // creates the folder. Moved further down, this line would report 1 instead of 0.
    out << "pdfsBefore=" << QDir(folder + QStringLiteral("/PDFs")).exists() << '\n';
    // When the store can't be opened, the error text takes the place of the path, so the parent's
    // failed comparison shows the reason.
    Store* store = sharedContainer();
    out << "store=" << (store ? store->path() : QStringLiteral("error: ") + sharedContainerError()) << '\n';
    out << "pdfs=" << pdfsFolderURL() << '\n';
    out << "snips=" << snipsFolderURL() << '\n';
    return 0;
}

// Creates the file or replaces its content; closing happens when f is destroyed. A failed QVERIFY2
// returns from this helper alone: the test is marked as failed, but the calling slot runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// True for folders as well as files. A link is followed, so a link whose target is gone counts as
// absent.
bool exists(const QString& folder, const QString& name) {
    return QFileInfo::exists(folder + QLatin1Char('/') + name);
}

// Sets a file's modification time that many seconds into the past.
void age(const QString& path, int seconds) {
    const time_t then = time(nullptr) - seconds;
    // The first value is the access time, the second the modification time; both are moved back
    // together.
    const utimbuf times{then, then};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

// Hidden and system entries are included so that a leftover temporary file, a pipe or a dangling
// link shows up too. Sorting by name lets a listing taken before a step be compared directly with
// one taken after it.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Qt Test runs the slots in the order of their declaration, initTestCase() first, and a slot
// ending in _data supplies the rows for its namesake. Apart from the child processes of
// homeForms(), the tests share one data folder and don't empty it, so they work with newly
// generated names and before/after listings. A new test must expect files left by earlier ones.
class TestDataFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void homeForms_data();
    void homeForms();
    void twoImportsGetTwoNames();
    void failedCopyLeavesNothing_data();
    void failedCopyLeavesNothing();
    void deleteFilesRemovesOnlyOwnFiles();
    void deleteFilesWithoutPdfOrWithMissingFiles();
    void deletedRecordKeepsItsFilesUntilTheDeletionIsSaved_data();
    void deletedRecordKeepsItsFilesUntilTheDeletionIsSaved();
    void filesNoRecordNamesAreRemovedOnceOld();

private:
    // Holds the shared data folder and deletes it with its contents when the test object is
    // destroyed, after the last slot has run.
    QTemporaryDir m_home;
};

// Sets the variable before the tests touch the data folder; set later, it would have no effect on
// a folder already fixed. If a check fails here, Qt Test skips the remaining test functions, so
// they don't write into some other folder.
void TestDataFolder::initTestCase() {
    QVERIFY(m_home.isValid());
    // This process's own data folder, whatever the caller's environment says.
    qputenv("QUILLMERE_HOME", m_home.path().toLocal8Bit());
    QCOMPARE(dataFolderURL(), m_home.path());
}

// The scratch folder doesn't exist yet while the rows are built, so "@" stands for its path and
// homeForms() fills it in. The set column tells an unset variable from an empty one, since value
// is empty in both rows.
void TestDataFolder::homeForms_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // below the scratch folder

    // Unset and empty lead to the same place: the Quillmere folder below XDG_DATA_HOME, which
    // homeForms() points at xdg.
    QTest::newRow("unset") << false << QString() << QStringLiteral("xdg/Quillmere");
    QTest::newRow("empty") << true << QString() << QStringLiteral("xdg/Quillmere");
    QTest::newRow("absolute, missing parents")
        << true << QStringLiteral("@/far/away/home") << QStringLiteral("far/away/home");
    // Resolved against the child's working directory, which is cwd: rel/home becomes cwd/rel/home.
    // In the next row "~" is likewise just the name of a folder.
    QTest::newRow("relative") << true << QStringLiteral("rel/home") << QStringLiteral("cwd/rel/home");
    QTest::newRow("tilde not expanded") << true << QStringLiteral("~/home") << QStringLiteral("cwd/~/home");
}

void TestDataFolder::homeForms() {
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString root = scratch.path();
    // The child can't start in a working directory that doesn't exist. The target folders
    // themselves are not made here, so the child has to create them with their parents.
    QVERIFY(QDir(root).mkpath(QStringLiteral("cwd")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("xdg")));
    // With a root of /tmp/t, "@/far/away/home" becomes /tmp/t/far/away/home; values without "@"
    // stay as they are.
    value.replace(QLatin1Char('@'), root);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/xdg"));
    // The copied environment already holds the QUILLMERE_HOME that initTestCase() set. Without the
    // removal, the "unset" row would run with this process's folder.
    if (set)
        env.insert(QStringLiteral("QUILLMERE_HOME"), value);
    else
        env.remove(QStringLiteral("QUILLMERE_HOME"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(root + QStringLiteral("/cwd"));
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    // False when the child could not be started as well as when it takes longer than 30 seconds.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);

    QHash<QString, QString> report;
    for (const QString& line :
         QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Splitting at the first '=' keeps any later '=' in the value: "folder=/a=b" gives the key
        // "folder" and the value "/a=b". Lines without a key, such as the empty piece after the
        // last line break, are dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) report.insert(line.left(eq), line.mid(eq + 1));
    }
    const QString folder = root + QLatin1Char('/') + expected;
    QCOMPARE(report.value(QStringLiteral("folder")), folder);
    QCOMPARE(report.value(QStringLiteral("store")), folder + QStringLiteral("/Quillmere.store"));
    // The child has ended by now, so this checks what it left on disk and not just what it
    // reported.
    QVERIFY(QFileInfo(folder + QStringLiteral("/Quillmere.store")).isFile());
    // The subfolders come at first use, beside the store.
    QCOMPARE(report.value(QStringLiteral("pdfsBefore")), QStringLiteral("0"));
    QCOMPARE(report.value(QStringLiteral("pdfs")), folder + QStringLiteral("/PDFs"));
    QCOMPARE(report.value(QStringLiteral("snips")), folder + QStringLiteral("/Snips"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/PDFs")).isDir());
    QVERIFY(QFileInfo(folder + QStringLiteral("/Snips")).isDir());
    // A given home must leave the default place untouched. In the unset and empty rows that place
    // is the expected folder, so the check doesn't apply to them.
    if (set && !value.isEmpty()) QVERIFY(!QFileInfo::exists(root + QStringLiteral("/xdg/Quillmere")));
}

// Importing the same file twice must give two separate copies under generated names, with the
// source left in place.
void TestDataFolder::twoImportsGetTwoNames() {
    QTemporaryDir source;
    const QString pdf = source.filePath(QStringLiteral("paper.pdf"));
    const QByteArray bytes = "%PDF-1.4\n% a small body\n%%EOF\n";
    writeFile(pdf, bytes);

    QString error;
    const QString first = copyPDFIntoLibrary(pdf, &error);
    const QString second = copyPDFIntoLibrary(pdf, &error);
    // An upper-case UUID without braces, followed by ".pdf". The anchors at both ends make a full
    // path or a name with additions fail.
    const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.pdf$"));
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    for (const QString& name : {first, second}) {
        QFile copy(pdfsFolderURL() + QLatin1Char('/') + name);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
    }
    QVERIFY(QFile::exists(pdf));
}

void TestDataFolder::failedCopyLeavesNothing_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("missing source") << QStringLiteral("missing.pdf");
    QTest::newRow("source is a folder") << QStringLiteral("folder.pdf");
    QTest::newRow("source is a named pipe") << QStringLiteral("pipe.pdf"); // refused, not waited on
}

// Listing the whole PDFs folder before and after the failed copy catches a partial file under
// whatever name it was written.
void TestDataFolder::failedCopyLeavesNothing() {
    QFETCH(QString, source);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    // Nobody opens the pipe for writing, so an ordinary blocking open for reading would hang the
    // test here.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.pdf"))).constData(), 0600), 0);
    const QStringList before = entries(pdfsFolderURL());

    QString error;
    // Failure is reported by an empty name together with an error text; both are checked.
    QCOMPARE(copyPDFIntoLibrary(dir.filePath(source), &error), QString());
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(pdfsFolderURL()), before);
}

void TestDataFolder::deleteFilesRemovesOnlyOwnFiles() {
    const QString pdfs = pdfsFolderURL();
    const QString snips = snipsFolderURL();
    const QString own = newDataFileName(QStringLiteral(".pdf"));
    const QString other = newDataFileName(QStringLiteral(".pdf"));
    const QString image = newDataFileName(QStringLiteral(".png"));
    writeFile(pdfs + QLatin1Char('/') + own, "own");
    writeFile(pdfs + QLatin1Char('/') + other, "other");
    writeFile(snips + QLatin1Char('/') + image, "image");
    writeFile(snips + QStringLiteral("/keep.png"), "keep");
    writeFile(dataFolderURL() + QStringLiteral("/keep.txt"), "keep");
    QVERIFY(QDir(snips).mkpath(QStringLiteral("sub/inner")));
    // A real file two levels down, so that the name "sub/inner/deep.png" below leads to something
    // that could be deleted.
    writeFile(snips + QStringLiteral("/sub/inner/deep.png"), "deep");

    // These records are never inserted into a store. The parent object deletes them when the slot
    // ends, also when a failed check returns early.
    QObject owner;
    auto* resource = new Resource(QStringLiteral("Paper"), ResourceKind::pdf);
    resource->setParent(&owner);
    resource->setFileName(own);
    // Only the first name is a plain file name that the snip owns. Appended to the Snips path, the
    // others would reach the folder itself, its parent, keep.txt in the data folder, the other
    // PDF, a subfolder or a nested file; the last is a full path. Those targets exist, so a wrong
    // deletion would show in the checks below.
    const QStringList names{image,
                            QString(),
                            QStringLiteral("."),
                            QStringLiteral(".."),
                            QStringLiteral("../keep.txt"),
                            QStringLiteral("../PDFs/") + other,
                            QStringLiteral("sub"),
                            QStringLiteral("sub/inner/deep.png"),
                            QStringLiteral("/") + snips + QStringLiteral("/keep.png")};
    for (const QString& name : names) {
        auto* snip = new Snip(name, std::nullopt);
        snip->setParent(&owner);
        // This link is how deleteFiles() gets from the resource, its one argument, to the snips'
        // file names.
        snip->setResource(resource);
    }

    deleteFiles(resource);

    QVERIFY(!QFile::exists(pdfs + QLatin1Char('/') + own));
    QVERIFY(!QFile::exists(snips + QLatin1Char('/') + image));
    QVERIFY(QFile::exists(pdfs + QLatin1Char('/') + other));
    QVERIFY(QFile::exists(snips + QStringLiteral("/keep.png")));
    QVERIFY(QFile::exists(dataFolderURL() + QStringLiteral("/keep.txt")));
    QVERIFY(QFile::exists(snips + QStringLiteral("/sub/inner/deep.png")));
    QVERIFY(QFileInfo(snips).isDir());
    QVERIFY(QFileInfo(pdfs).isDir());
    QVERIFY(QFileInfo(dataFolderURL()).isDir());
}

void TestDataFolder::deleteFilesWithoutPdfOrWithMissingFiles() {
    const QString image = newDataFileName(QStringLiteral(".png"));
    writeFile(snipsFolderURL() + QLatin1Char('/') + image, "image");
    const QStringList pdfsBefore = entries(pdfsFolderURL());

    QObject owner;
    auto* web = new Resource(QStringLiteral("Article"), ResourceKind::web);
    web->setParent(&owner);
    // With the missing file put first, a deletion that gave up on it could leave the image behind
    // and fail the check below.
    for (const QString& name : {newDataFileName(QStringLiteral(".png")), image}) { // the first is missing
        auto* snip = new Snip(name, std::nullopt);
        snip->setParent(&owner);
        snip->setResource(web);
    }
    deleteFiles(web);
    QVERIFY(!QFile::exists(snipsFolderURL() + QLatin1Char('/') + image));
    QCOMPARE(entries(pdfsFolderURL()), pdfsBefore);

    // A PDF whose file is already gone.
    auto* pdf = new Resource(QStringLiteral("Gone"), ResourceKind::pdf);
    pdf->setParent(&owner);
    pdf->setFileName(newDataFileName(QStringLiteral(".pdf")));
    deleteFiles(pdf);
    QCOMPARE(entries(pdfsFolderURL()), pdfsBefore);
}

// A deletion not yet saved can come back (a kill, or a failed save and a quit that gives the changes
// up), so the files stay until the save that removes the record has succeeded.
void TestDataFolder::deletedRecordKeepsItsFilesUntilTheDeletionIsSaved_data() {
    QTest::addColumn<bool>("wholeResource"); // else one snip of it
    QTest::newRow("resource") << true;
    QTest::newRow("snip") << false;
}

void TestDataFolder::deletedRecordKeepsItsFilesUntilTheDeletionIsSaved() {
    QFETCH(bool, wholeResource);
    QTemporaryDir dir;
    // The store file lies in a folder of its own, while the PDF and the images go into the shared
    // data folder, because pdfsFolderURL() and snipsFolderURL() take no store.
    const QString path = dir.filePath(Store::fileName);
    QString error;
    auto store = Store::open(path, &error);
    QVERIFY2(store, qPrintable(error));
    ModelContext* ctx = store->mainContext();
    // With autosave on, the deletion could be written between two checks; this way it stays
    // pending until save() is called.
    ctx->setAutosaveEnabled(false);
    auto* resource = new Resource(QStringLiteral("Paper"), ResourceKind::pdf);
    QVERIFY(ctx->insert(resource));
    const QString pdf = newDataFileName(QStringLiteral(".pdf"));
    writeFile(pdfsFolderURL() + QLatin1Char('/') + pdf, "%PDF-1.4");
    resource->setFileName(pdf);
    QStringList images;
    // Two snips, so that the "snip" row can delete the first and show that the second keeps its
    // file.
    for (int i = 0; i < 2; ++i) {
        images << newDataFileName(QStringLiteral(".png"));
        writeFile(snipsFolderURL() + QLatin1Char('/') + images.last(), "png");
        auto* snip = new Snip(images.last(), std::nullopt);
        QVERIFY(ctx->insert(snip));
        snip->setResource(resource);
    }
    QVERIFY(ctx->save());
    const QUuid id = resource->id();

    if (wholeResource)
        deleteResourceAndFiles(resource, ctx);
    else
        deleteSnipAndFile(resource->snips().first(), ctx);
    QVERIFY(exists(pdfsFolderURL(), pdf));
    QVERIFY(exists(snipsFolderURL(), images[0]) && exists(snipsFolderURL(), images[1]));

    // The save fails (another connection holds the write lock): the files are still there for the
    // records a restart would find.
    ctx->setBusyTimeoutForTesting(0);
    {
        // The inner block ends the life of the query and the connection object before
        // removeDatabase(), which otherwise warns that the connection is still in use.
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(path);
        QVERIFY(locker.open());
        QSqlQuery q(locker);
        QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
        QVERIFY(!ctx->save());
        // Gives the lock back; the second open and the repeated save below depend on it.
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    {
        // A second store on the same file plays the restart. It sees the last successful save, so
        // the resource still has both snips although ctx holds their deletion.
        auto restart = Store::open(path, &error);
        QVERIFY2(restart, qPrintable(error));
        const Resource* back = restart->mainContext()->find<Resource>(id);
        QVERIFY(back);
        QCOMPARE(back->snips().size(), 2);
        for (const Snip* snip : back->snips())
            QVERIFY2(exists(snipsFolderURL(), snip->fileName()), qPrintable(snip->fileName()));
        QVERIFY(exists(pdfsFolderURL(), *back->fileName()));
    }

    // The failed save must have kept the deletion pending, since it isn't requested again before
    // this retry.
    QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
    // In the "resource" row all three files are now gone; in the "snip" row just images[0] is,
    // while the PDF and images[1] remain.
    QCOMPARE(exists(pdfsFolderURL(), pdf), !wholeResource);
    QVERIFY(!exists(snipsFolderURL(), images[0]));
    QCOMPARE(exists(snipsFolderURL(), images[1]), !wholeResource);
}

// Files written before a kill whose records were never saved: removed at the next launch once old
// enough; files that records name, files of other names, links and new files stay.
void TestDataFolder::filesNoRecordNamesAreRemovedOnceOld() {
    const QString pdfs = pdfsFolderURL(), snips = snipsFolderURL();
    const QString orphanPdf = newDataFileName(QStringLiteral(".pdf"));
    const QString orphanPng = newDataFileName(QStringLiteral(".png"));
    // A data file's name with a dot and six more characters, standing for a write that was cut
    // short. It is expected to go although it doesn't end in ".png".
    const QString interrupted = newDataFileName(QStringLiteral(".png")) + QStringLiteral(".aB3xYz");
    const QString namedPng = newDataFileName(QStringLiteral(".png"));
    const QString fresh = newDataFileName(QStringLiteral(".png"));
    const QString wrongFolder = newDataFileName(QStringLiteral(".pdf")); // a PDF's name in Snips
    const QString own = QStringLiteral("my drawing.png");
    for (const QString& name : {orphanPng, interrupted, namedPng, fresh, wrongFolder, own})
        writeFile(snips + QLatin1Char('/') + name, "png");
    writeFile(pdfs + QLatin1Char('/') + orphanPdf, "%PDF");
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("kept.png"));
    writeFile(target, "outside");
    const QString link = newDataFileName(QStringLiteral(".png"));
    QVERIFY(QFile::link(target, snips + QLatin1Char('/') + link));
    // A folder that bears a data file's name; it must not add to the count of removed files.
    QVERIFY(QDir(snips).mkdir(newDataFileName(QStringLiteral(".png"))));
    // The named file, the one in the wrong folder and the user-named one are aged too, so that it
    // isn't their age that saves them. Only fresh keeps its new time.
    for (const QString& name : {orphanPng, interrupted, namedPng, wrongFolder, own})
        age(snips + QLatin1Char('/') + name, 120);
    age(pdfs + QLatin1Char('/') + orphanPdf, 120);
    // With the target old, an age check that followed the link would find it old as well.
    age(target, 120);

    QTemporaryDir dir;
    QString error;
    auto store = Store::open(dir.filePath(Store::fileName), &error);
    QVERIFY2(store, qPrintable(error));
    auto* named = new Snip(namedPng, std::nullopt);
    QVERIFY(store->mainContext()->insert(named));
    // The snip has been inserted but save() was not called here, so names must come from the
    // context's records as they stand.
    QVERIFY(namedDataFiles(store->mainContext()).contains(namedPng));

    // The three are orphanPdf, orphanPng and interrupted. Files left by earlier tests don't count
    // because they are still new.
    QCOMPARE(removeOrphanedDataFiles(namedDataFiles(store->mainContext())), 3);
    QVERIFY(!exists(pdfs, orphanPdf));
    QVERIFY(!exists(snips, orphanPng));
    QVERIFY(!exists(snips, interrupted));
    // For the link this holds only while both the link and its target exist.
    for (const QString& name : {namedPng, fresh, wrongFolder, own, link})
        QVERIFY2(QFileInfo(snips + QLatin1Char('/') + name).exists(), qPrintable(name));
    QVERIFY(QFile::exists(target));
}

int main(int argc, char** argv) {
    // Handled before isolateEnvironment(), so that the child works with exactly the environment
    // homeForms() prepared for it.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    TestDataFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datafolder.moc"
