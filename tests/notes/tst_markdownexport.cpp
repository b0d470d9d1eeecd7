// labels: gui
#include "app/AppState.h"
#include "app/DateFormatting.h"
#include "focus/FocusEngine.h"
#include "model/Clock.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/Text.h"
#include "notes/Export.h"
#include "platform/FileManager.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Takes the kind as a raw string, which replaces the constructor's pdf. Without a url the resource
// has no address.
Resource* newResource(const QString& title, const QString& kindRaw, const std::optional<QString>& url = {}) {
    auto* r = new Resource(title, ResourceKind::pdf);
    r->setKindRaw(kindRaw);
    r->setUrlString(url);
    mainContext()->insert(r);
    return r;
}

// All test times share one day and hour, so the minute alone decides the order in which the export
// lists things. It must stay below 60 for the time to be valid.
QDateTime at(int minute) {
    return QDateTime(QDate(2026, 3, 5), QTime(9, minute), Qt::UTC);
}

// With writeImage false just the record is made, so a test can leave the file out or put its own
// under that name. The name goes into the record and the path unchanged, which lets a test store
// names such as "..".
Snip* addSnip(Resource* r, const QString& fileName, std::optional<Anchor> anchor, const QString& ocr,
              int minute, bool writeImage = true) {
    auto* s = new Snip(fileName, anchor);
    mainContext()->insert(s);
    s->setResource(r);
    s->setOcrText(ocr);
    s->setOcrDone(true);
    s->setCreatedAt(at(minute));
    if (writeImage) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(snipsFolderURL() + QLatin1Char('/') + fileName, "PNG");
    }
    return s;
}

// The category is set as a raw string after construction, so a test can store one the export does
// not know, such as "bogus".
Highlight* addHighlight(Resource* r, const QString& category, const QString& text,
                        std::optional<Anchor> anchor, int minute) {
    auto* h = new Highlight(HighlightCategory::keyIdea, text, anchor);
    mainContext()->insert(h);
    h->setCategoryRaw(category);
    h->setResource(r);
    h->setCreatedAt(at(minute));
    return h;
}

// The anchor's kind and value are set even when there is no anchor; storedKind() and storedValue()
// take the empty optional.
CaptureItem* addCapture(Resource* r, const QString& kind, const QString& text, std::optional<Anchor> anchor,
                        bool done, int minute) {
    auto* c = new CaptureItem(text, CaptureKind::thought);
    mainContext()->insert(c);
    c->setKindRaw(kind);
    c->setResource(r);
    c->setAnchorKind(Anchor::storedKind(anchor));
    c->setAnchorValue(Anchor::storedValue(anchor));
    c->setIsDone(done);
    c->setCreatedAt(at(minute));
    return c;
}

// An unreadable file gives a marker text instead of an empty string, so a failed comparison shows
// why.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
    return QString::fromUtf8(f.readAll());
}

// No toast and a toast with empty text both give an empty string, so a test for the absence of a
// toast asks AppState directly.
QString toastText() {
    return AppState::shared().toast().value_or(ToastMessage{}).text;
}

// A folder nobody may create entries in, root included (read-only mode, and immutable for root).
bool makeUnwritable(const QString& path, bool on) {
    // Kept in a variable because both system calls below use the pointer into its bytes.
    const QByteArray p = QFile::encodeName(path);
    ::chmod(p.constData(), on ? 0555 : 0755);
    // For an ordinary user the mode bits are enough. Root ignores them, so the function goes on to
    // the immutable flag.
    if (::geteuid() != 0) return true;
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that just the one bit changes. A file system without
    // such flags makes the call fail, and the result is then false.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Sets a file's times, or a link's own, to seconds before now.
void ageBy(const QString& path, int seconds) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= seconds;
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {now, now};
    // With AT_SYMLINK_NOFOLLOW a link gets the new time itself and its target keeps its own. A
    // failing QVERIFY marks the test failed but returns from this helper alone.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// Hidden includes names that start with a dot, such as an export's building folder, and System
// includes links whose target does not exist. Leaving either out could hide a leftover.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Tests the Markdown export from its parts to the whole: the folder name, the anchor links, the
// document text, the writing on disk, and the panel with its toast and reveal. The clock, the file
// manager and the folder panel are replaced or configured once for the class, while resources and
// AppState are reset around each test. Most disk tests call writeMarkdownExport() directly; those
// that check what the user sees go through exportThroughPanel(). Failures are provoked with real
// means: permissions, a file size limit, a small disk, a killed process and swapped folders.
class TestMarkdownExport : public QObject {
    Q_OBJECT
    FakeFileManager m_files;
    // Refers to the fake's own list, so m_files has to be declared first: members are initialised
    // in the order of their declaration.
    QStringList& m_revealed = m_files.revealed; // what was shown in the file manager
    QDateTime m_now = QDateTime(QDate(2026, 12, 19), QTime(7, 39), Qt::UTC);

    // Runs exportMarkdown through the real (Qt) folder panel, choosing parent, or cancelling when empty.
    void exportThroughPanel(Resource* r, const QString& parent, QString* title = nullptr,
                            QString* acceptLabel = nullptr) {
        // exportMarkdown() blocks in the panel's own event loop, so the answer is queued
        // beforehand and runs inside that loop. Capturing the locals by reference works because
        // the call returns after the panel has closed.
        QTimer::singleShot(0, this, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            if (title) *title = panel->windowTitle();
            if (acceptLabel) *acceptLabel = panel->labelText(QFileDialog::Accept);
            if (parent.isEmpty()) {
                panel->reject();
                return;
            }
            panel->setDirectory(parent);
            // With the name field empty, accepting the panel chooses the directory itself and not
            // an entry named in the field.
            if (auto* edit = panel->findChild<QLineEdit*>()) edit->clear();
            // QFileDialog narrows accept() to protected; through the base class it is public and
            // still reaches the override.
            static_cast<QDialog*>(panel)->accept();
        });
        exportMarkdown(r);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // The export date is written with the locale's month names, and wholeDocument() looks for
        // "Dec 19, 2026", so the locale must not come from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Makes the "Exported" line predictable. The lambda reads m_now at each call.
        Clock::setNowForTesting([this] { return m_now; });
        // exportThroughPanel() looks for a QFileDialog among the application's own widgets and
        // drives it, which a native panel would not allow.
        setExportPanelNative(false);
        setFileManagerForTesting(&m_files);
    }

    // Both hooks refer to this object, so they are removed before it is destroyed.
    void cleanupTestCase() {
        Clock::setNowForTesting({});
        setFileManagerForTesting(nullptr);
    }

    void init() {
        m_revealed.clear();
        AppState::shared().resetForTesting();
    }

    void cleanup() {
        // Ends the session that lockWritesButDoesNotReveal() leaves running, before the resource
        // it was started with is removed.
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        AppState::shared().setWrapUpSession(nullptr);
        for (Resource* r : mainContext()->fetch<Resource>())
            mainContext()->remove(r);
    }

    void folderName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Linear Algebra"
                               << "Linear Algebra";
        // The colon becomes a space and the space after it stays, so there are two; runs of spaces
        // are not joined.
        QTest::newRow("colon and space give two spaces") << "Part 1: Vectors"
                                                         << "Part 1  Vectors";
        // The question mark first becomes a space, which is then trimmed from the end.
        QTest::newRow("trailing question mark trimmed") << "Why?"
                                                        << "Why";
        QTest::newRow("each reserved character one space") << "a/b\\c*d\"e<f>g|h"
                                                           << "a b c d e f g h";
        QTest::newRow("line feed") << "one\ntwo"
                                   << "one two";
        // The literal is split after \x01 because a hex escape takes every hex digit that follows,
        // and "d" is one. The tab, the delete character and U+0001 become one space each.
        QTest::newRow("control characters") << QStringLiteral("a\tb") + QChar(0x7f) +
                                                   QStringLiteral("c\x01"
                                                                  "d")
                                            << "a b c d";
        // Nothing is left after replacing and trimming, so the fixed name is used.
        QTest::newRow("only replaced characters") << " /?: * "
                                                  << "Quillmere Export";
        QTest::newRow("empty") << ""
                               << "Quillmere Export";
        QTest::newRow("dot") << "."
                             << "_";
        // Just the leading dot is replaced. That is enough to keep the name from meaning the
        // parent folder or being hidden.
        QTest::newRow("dot dot") << ".."
                                 << "_.";
        QTest::newRow("hidden name") << ".config"
                                     << "_config";
        // Trimming comes before the check for a leading dot; the other way round the name would
        // end up as ".x".
        QTest::newRow("dot after trim") << "  .x"
                                        << "_x";
        QTest::newRow("120 characters keep 80")
            << QString(120, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
        // Trimming also comes before the cut. The 80th character here is the space before "tail",
        // and it stays at the end of the name.
        QTest::newRow("nothing trimmed after the cut")
            << QString(79, QLatin1Char('x')) + QStringLiteral(" tail") << QString(79, QLatin1Char('x')) + " ";
        // 80 emoji would be 320 bytes: the name stops at a whole character that fits with a suffix.
        QTest::newRow("emoji stay whole")
            << QString(100, QLatin1Char('-')).replace(QLatin1Char('-'), QStringLiteral("😀"))
            << QString(61, QLatin1Char('-')).replace(QLatin1Char('-'), QStringLiteral("😀"));
        // The limit of 80 counts whole characters: 79 letters and an "e" with two marks make 80,
        // though they take 82 UTF-16 units. The "z" is the 81st and is dropped.
        QTest::newRow("combining marks stay with their letter")
            << QString(79, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301z")
            << QString(79, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301");
        // The finder reports a boundary between the two halves of the emoji after this letter.
        QTest::newRow("surrogate pair after an Indic letter stays whole")
            << QString(78, QLatin1Char('a')) + QStringLiteral("\u0905😀")
            << QString(78, QLatin1Char('a')) + QStringLiteral("\u0905😀");
        // 78 letters, the Indic letter and one emoji make 80 characters, so the second emoji goes
        // as a whole.
        QTest::newRow("surrogate pair at the cut after an Indic letter")
            << QString(78, QLatin1Char('a')) + QStringLiteral("\u0905😀😀")
            << QString(78, QLatin1Char('a')) + QStringLiteral("\u0905😀");
    }
    void folderName() {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const QString name = exportFolderName(title);
        QCOMPARE(name, expected);
        QVERIFY(isValidUtf16(name));
        // A file name may take 255 bytes on common Linux file systems, and 8 are kept free for
        // what is added to it. An emoji takes 4 bytes, so 61 of them give 244 + 8 = 252, while 62
        // would give 256.
        QVERIFY(name.toUtf8().size() + 8 <= 255);
        QVERIFY(!name.contains(QChar::ReplacementCharacter));
    }

    void anchorTokensBecomeLinksOutsideCode_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expected");
        const QString web = QStringLiteral("https://example.org/a");
        QTest::newRow("pdf keeps tokens") << "pdf"
                                          << "See [p.3] and [1:05]"
                                          << "See [p.3] and [1:05]";
        // The label and the link come from the parsed anchor: 250% is capped, and so reads "100%".
        QTest::newRow("web links every token")
            << "web"
            << "See [p.3], [250%] and [1:05]"
            << "See [p.3](" + web + "), [100%](" + web + ") and [1:05](" + web + ")";
        // Page 0 becomes "p.1" and the leading zero of "07%" goes, because the label is written
        // anew and not copied from the token.
        QTest::newRow("label regenerated") << "web"
                                           << "[p.0] [07%]"
                                           << "[p.1](" + web + ") [7%](" + web + ")";
        // Times turn into seconds in the link: 1:05 is 65 and 1:00:00 is 3600. A page has no
        // meaning in a video, so that token stays plain.
        QTest::newRow("video links times only")
            << "youtube"
            << "[1:05] [p.2] [1:00:00]"
            << "[1:05](https://youtu.be/abc?t=65) [p.2] [1:00:00](https://youtu.be/abc?t=3600)";
        QTest::newRow("own link left alone") << "web"
                                             << "[p.3](https://mine.org)"
                                             << "[p.3](https://mine.org)";
        QTest::newRow("code span left alone") << "web"
                                              << "`[p.3]` [p.4]"
                                              << "`[p.3]` [p.4](" + web + ")";
        // The first backtick pairs with the next single one, after "a", and the double run between
        // them is content. The later double and triple runs find no partner of their length, so
        // the three tokens after the span become links.
        QTest::newRow("a run inside a code span opens nothing")
            << "web"
            << "` [p.1] ``a ` [p.3]`` [p.4] ``` [p.5]"
            << "` [p.1] ``a ` [p.3](" + web + ")`` [p.4](" + web + ") ``` [p.5](" + web + ")";
        QTest::newRow("fenced block left alone") << "web"
                                                 << "```\n[p.3]\n```\n[p.4]"
                                                 << "```\n[p.3]\n```\n[p.4](" + web + ")";
        // Four digits before the percent sign and single-digit parts in a time do not make a
        // token.
        QTest::newRow("no token") << "web"
                                  << "[1000%] [1:2:3]"
                                  << "[1000%] [1:2:3]";
    }
    void anchorTokensBecomeLinksOutsideCode() {
        QFETCH(QString, kind);
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        // The pdf rows get an address too, so it is the kind, not a missing address, that keeps
        // their tokens plain.
        Resource* r = newResource(QStringLiteral("R"), kind, QStringLiteral("https://example.org/a"));
        if (kind == QLatin1String("youtube")) r->setYoutubeID(QStringLiteral("abc"));
        if (kind == QLatin1String("youtube")) {
            const auto link = r->link(Anchor::time(65));
            QVERIFY(link);
            // Replaces the address in the expected text with the one link() gives, up to its "?".
            // The rows then check the labels and the time parameter and do not depend on the form
            // of the video address.
            expected.replace(QStringLiteral("https://youtu.be/abc"),
                             link->left(link->indexOf(QLatin1Char('?'))));
        }
        QCOMPARE(linkifyAnchors(notes, r), expected);
    }

    // The whole document of a small web resource, piece by piece as the export defines it.
    void wholeDocument() {
        Resource* r = newResource(QStringLiteral("Linear Algebra: Notes?"), QStringLiteral("web"),
                                  QStringLiteral("https://example.org/la"));
        r->setStatusRaw(QStringLiteral("inProgress"));
        // 42.5 percent is expected to round up to 43.
        r->setProgress(0.425);
        // The blank space around the notes is trimmed. Of the four page tokens just the first
        // becomes a link: the second is in a code span, the third already has a target and the
        // fourth is in a fenced block.
        r->setNotes(
            QStringLiteral("\n\n  Intro [p.3], `[p.4]` and [p.5](http://mine)\n```\n[p.6]\n```\n  \n"));
        // The highlights are inserted out of order. In the document Key Idea comes before Example,
        // although this one was added first.
        addHighlight(r, QStringLiteral("example"), QStringLiteral("ex"), Anchor::scroll(0.5), 3);
        addHighlight(r, QStringLiteral("keyIdea"), QStringLiteral("first line\nsecond line"), Anchor::page(2),
                     1);
        // An unknown category is listed under Key Idea, and its minute 2 puts it after the
        // highlight of minute 1.
        addHighlight(r, QStringLiteral("bogus"), QStringLiteral("unknown"), std::nullopt, 2);
        // Added before A.png but created a minute after it, so it comes second in the document.
        // Its recognised text is blank, so no code block follows the image.
        addSnip(r, QStringLiteral("B.png"), std::nullopt, QStringLiteral("  \n "), 5);
        addSnip(r, QStringLiteral("A.png"), Anchor::page(1), QStringLiteral("\n  ocr text \n"), 4);
        // A capture keeps its line break in the document, while the highlight above has its own
        // replaced by a space.
        addCapture(r, QStringLiteral("thought"), QStringLiteral("thought one\nline two"), Anchor::time(65),
                   true, 7);
        addCapture(r, QStringLiteral("lookup"), QStringLiteral("look up x"), std::nullopt, false, 8);
        // A kind that is not lookup ends up in the Thought Parking Lot.
        addCapture(r, QStringLiteral("odd"), QStringLiteral("odd kind"), std::nullopt, false, 9);

        const QString la = QStringLiteral("https://example.org/la");
        const QString expected = "# Linear Algebra: Notes?\n\n"
                                 "- **Source:** <https://example.org/la>\n"
                                 "- **Type:** Web\n"
                                 "- **Status:** In Progress (43%)\n"
                                 "- **Exported:** " +
                                 abbreviatedDateTimeText(m_now) +
                                 "\n"
                                 "\n## Notes\n\n"
                                 "Intro [p.3](" +
                                 la +
                                 "), `[p.4]` and [p.5](http://mine)\n```\n[p.6]\n```\n"
                                 "\n## Highlights\n"
                                 "\n### Key Idea\n\n"
                                 "- first line second line — [p.3](" +
                                 la +
                                 ")\n"
                                 "- unknown\n"
                                 "\n### Example / Code\n\n"
                                 "- ex — [50%](" +
                                 la +
                                 ")\n"
                                 "\n## Snips\n"
                                 "\n![Snip](assets/A.png) — [p.2](" +
                                 la +
                                 ")\n"
                                 "\n```\nocr text\n```\n"
                                 "\n![Snip](assets/B.png)\n"
                                 "\n## Rabbit-Hole Queue\n\n"
                                 "- [ ] look up x\n"
                                 "\n## Thought Parking Lot\n\n"
                                 "- [x] thought one\nline two — [1:05](" +
                                 la +
                                 ")\n"
                                 "- [ ] odd kind\n";
        QCOMPARE(markdownDocument(r), expected);
        // The expected text above is built with the same date function, so this separate check
        // makes sure that the fixed clock and locale took effect.
        QVERIFY(abbreviatedDateTimeText(m_now).contains(QStringLiteral("Dec 19, 2026")));

        // Written out: the folder, the file of the same name and every image the document links.
        QTemporaryDir parent;
        const QString folder = writeMarkdownExport(r, parent.path());
        QCOMPARE(folder, parent.path() + QStringLiteral("/Linear Algebra  Notes"));
        QCOMPARE(readAll(folder + QStringLiteral("/Linear Algebra  Notes.md")), expected);
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Compared as sets, so the order in which the folder is listed does not matter.
        QCOMPARE(QSet<QString>(entries.begin(), entries.end()),
                 QSet<QString>({"Linear Algebra  Notes.md", "assets"}));
        QCOMPARE(QDir(folder + QStringLiteral("/assets")).entryList(QDir::Files),
                 QStringList({"A.png", "B.png"}));
        // Loading the copy shows that the image's content arrived, not just a file of that name.
        QVERIFY(!QImage(folder + QStringLiteral("/assets/A.png")).isNull());
    }

    void pdfDocumentHasNoSourceAndPlainLabels() {
        Resource* r = newResource(QStringLiteral("Manual"), QStringLiteral("pdf"));
        // An unknown status is written as "To Study", and the untouched progress as 0%.
        r->setStatusRaw(QStringLiteral("nonsense"));
        // Notes of nothing but white space count as none, so their heading is left out.
        r->setNotes(QStringLiteral("  \n\t\n"));
        addHighlight(r, QStringLiteral("confusing"), QStringLiteral("why"), Anchor::page(2), 1);
        const QString doc = markdownDocument(r);
        QVERIFY(!doc.contains(QStringLiteral("Source")));
        QVERIFY(doc.contains(QStringLiteral("- **Type:** PDF\n- **Status:** To Study (0%)\n")));
        QVERIFY(!doc.contains(QStringLiteral("## Notes")));
        QVERIFY(doc.endsWith(QStringLiteral("\n### Confusing / Review\n\n- why — p.3\n")));
        QVERIFY(!doc.contains(QStringLiteral("## Snips")));

        QTemporaryDir parent;
        const QString folder = writeMarkdownExport(r, parent.path());
        QVERIFY(!folder.isEmpty());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/assets"))); // no snips, no assets
    }

    // "name" is a folder and "name 2" a file: the export makes "name 3" holding "name.md".
    void numberingMovesPastFoldersAndFiles() {
        Resource* r = newResource(QStringLiteral("Book"), QStringLiteral("pdf"));
        QTemporaryDir parent;
        QVERIFY(QDir(parent.path()).mkdir(QStringLiteral("Book")));
        QFile file(parent.path() + QStringLiteral("/Book 2"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The link's target does not exist, so a check that follows links would take "Book 3" for
        // free. The number has to move on to 4.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent"), parent.path() + QStringLiteral("/Book 3")));
        const QString folder = writeMarkdownExport(r, parent.path());
        QCOMPARE(folder, parent.path() + QStringLiteral("/Book 4"));
        // The number goes on the folder alone; the document inside keeps the plain name.
        QVERIFY(QFileInfo(folder + QStringLiteral("/Book.md")).isFile());
        // The existing folder of the same name must stay as empty as it was.
        QCOMPARE(
            QDir(parent.path() + QStringLiteral("/Book")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList());
    }

    // Snip names from a tampered store never copy files from outside "Snips".
    void tamperedSnipNamesCopyNothing() {
        Resource* r = newResource(QStringLiteral("T"), QStringLiteral("pdf"));
        QTemporaryDir outside;
        QFile secret(outside.path() + QStringLiteral("/secret.png"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        // This name is plain and lies inside the snips folder, so looking at the name is not
        // enough: the link itself has to be noticed.
        QVERIFY(QFile::link(secret.fileName(), snipsFolderURL() + QStringLiteral("/link.png")));
        // The name climbs out of the snips folder with "../" and then gives the path of the
        // outside file.
        addSnip(r, QStringLiteral("../../") + outside.path() + QStringLiteral("/secret.png"), std::nullopt,
                {}, 1, false);
        addSnip(r, QStringLiteral("link.png"), std::nullopt, {}, 2, false);
        addSnip(r, QStringLiteral(".."), std::nullopt, {}, 3, false);
        addSnip(r, QStringLiteral("missing.png"), std::nullopt, {}, 4, false);
        addSnip(r, QStringLiteral("ok.png"), std::nullopt, {}, 5);
        QTemporaryDir parent;
        const QString folder = writeMarkdownExport(r, parent.path());
        // Snips that cannot be copied this way are left out, and the export still succeeds with
        // the one good image.
        QVERIFY(!folder.isEmpty());
        QCOMPARE(QDir(folder + QStringLiteral("/assets"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList({"ok.png"}));
        // The snips folder is shared by the tests and cleanup() does not touch it, so the link is
        // removed here.
        QFile::remove(snipsFolderURL() + QStringLiteral("/link.png"));
    }

    // The panel, the write, the reveal and the toast, through Qt's folder dialog.
    void exportThroughThePanel() {
        Resource* r = newResource(QStringLiteral("Paper"), QStringLiteral("pdf"));
        r->setNotes(QStringLiteral("hello"));
        QTemporaryDir parent;
        QString title, accept;
        exportThroughPanel(r, parent.path(), &title, &accept);
        QCOMPARE(title, QStringLiteral("Choose where to save the Markdown folder for “Paper”"));
        QCOMPARE(accept, QStringLiteral("Export"));
        QCOMPARE(m_revealed, QStringList(parent.path() + QStringLiteral("/Paper")));
        QCOMPARE(toastText(), QStringLiteral("Exported Markdown"));
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("square.and.arrow.up"));
        QVERIFY(readAll(parent.path() + QStringLiteral("/Paper/Paper.md")).contains(QStringLiteral("hello")));
    }

    void cancelWritesNothing() {
        Resource* r = newResource(QStringLiteral("Paper"), QStringLiteral("pdf"));
        exportThroughPanel(r, QString());
        QVERIFY(m_revealed.isEmpty());
        // Cancelling is not a failure, so there is no "Export failed" toast either.
        QVERIFY(!AppState::shared().toast());
    }

    void unwritableParentFails() {
        Resource* r = newResource(QStringLiteral("Paper"), QStringLiteral("pdf"));
        QTemporaryDir parent;
        if (!makeUnwritable(parent.path(), true)) QSKIP("cannot make a folder unwritable here");
        exportThroughPanel(r, parent.path());
        // Made writable again before the checks, because a failed check returns at once and the
        // temporary folder could then not be removed.
        makeUnwritable(parent.path(), false);
        QCOMPARE(toastText(), QStringLiteral("Export failed"));
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("exclamationmark.triangle.fill"));
        QVERIFY(m_revealed.isEmpty());
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // A disk that fills while the document is written: "Export failed", and no half-written document.
    void fullDiskLeavesNoHalfDocument() {
        Resource* r = newResource(QStringLiteral("Big"), QStringLiteral("pdf"));
        // 200000 characters are well above the limit of 64 KiB, 65536 bytes, set below, so the
        // write fails partway.
        r->setNotes(QString(200000, QLatin1Char('n')));
        QTemporaryDir parent;
        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        // Just the soft limit is lowered. The hard limit stays, so the old value can be put back
        // without privileges.
        small.rlim_cur = 64 * 1024;
        // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write return an error, so this must come before the limit is lowered.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        exportThroughPanel(r, parent.path());
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit and the signal handler belong to the whole process, so both are restored
        // before the first check that could return early.
        std::signal(SIGXFSZ, previous);
        QCOMPARE(toastText(), QStringLiteral("Export failed"));
        QVERIFY(m_revealed.isEmpty());
        // Nothing of the failed export stays: no folder, no document, whole or partial.
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Images that do not fit on the disk fail the export, as the document would: no document pointing
    // at images that are not there, and no folder under the export's name.
    void fullDiskForImagesFailsTheExport() {
        Resource* r = newResource(QStringLiteral("Pictures"), QStringLiteral("pdf"));
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("big%1.png").arg(i);
            // Makes just the records; the files are written below with a size the test chooses.
            addSnip(r, name, std::nullopt, {}, i, false);
            QFile image(snipsFolderURL() + QLatin1Char('/') + name);
            QVERIFY(image.open(QIODevice::WriteOnly));
            // The two images are 1200 KiB together, to be more than the small disk below can hold.
            QByteArray noise(600 * 1024, Qt::Uninitialized);
            for (char& c : noise)
                c = char(QRandomGenerator::global()->generate());
            image.write(noise);
        }
        QTemporaryDir dir;
        // Declared after dir, so it is destroyed before the folder that holds its mount point.
        QuillmereTest::TmpfsMount disk(dir.filePath(QStringLiteral("disk")), 1024);
        if (!disk.isMounted()) QSKIP(qPrintable(disk.reason()));
        // The second attempt must end like the first, which shows that a failed export leaves
        // nothing behind on the disk.
        for (int attempt = 0; attempt < 2; ++attempt) {
            exportThroughPanel(r, disk.folder());
            QCOMPARE(toastText(), QStringLiteral("Export failed"));
            QVERIFY(m_revealed.isEmpty());
            QCOMPARE(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        }
    }

    // The export's folder swapped for a link to another folder while it is written: nothing is written
    // through the link, and the export fails instead of reporting a folder that is not its own.
    void swappedFolderWritesNothingElsewhere_data() {
        // The step is the number of hook calls to let pass. With one snip the calls come after the
        // folder, after the image and after the document.
        QTest::addColumn<int>("step");
        QTest::newRow("after the folder is made") << 0;
        QTest::newRow("after an image is copied") << 1;
        QTest::newRow("after the document is written") << 2;
    }
    void swappedFolderWritesNothingElsewhere() {
        QFETCH(int, step);
        Resource* r = newResource(QStringLiteral("Resource 00000"), QStringLiteral("pdf"));
        r->setNotes(QStringLiteral("notes"));
        addSnip(r, QStringLiteral("one.png"), std::nullopt, {}, 1);
        QTemporaryDir parent, elsewhere;
        int calls = 0;
        setExportStepHookForTesting([&](const QString& name) {
            if (calls++ != step) return;
            // The hook is given the name the folder has at that moment. The folder is renamed away
            // and a link to another folder takes its place, so a later write by path would land in
            // elsewhere.
            const QString path = parent.path() + QLatin1Char('/') + name;
            QVERIFY(QFile::rename(path, parent.path() + QStringLiteral("/moved")));
            QVERIFY(QFile::link(elsewhere.path(), path));
        });
        QString error;
        const QString folder = writeMarkdownExport(r, parent.path(), &error);
        // The hook refers to locals of this test, so it is cleared before a check can return.
        setExportStepHookForTesting({});
        // Makes sure the swap took place; otherwise the test could pass without having tried
        // anything.
        QVERIFY(calls > step);
        QCOMPARE(folder, QString());
        QVERIFY(!error.isEmpty());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QVERIFY(!QFileInfo::exists(parent.path() + QStringLiteral("/Resource 00000")));
    }

    // An export killed at any step leaves no folder under its name, so the next one takes that name and
    // clears away what the killed one left.
    void killedExportLeavesNoPartialFolder_data() {
        // With two snips the hook runs four times: after the folder, after both images and after
        // the document.
        QTest::addColumn<int>("step");
        QTest::newRow("folder made") << 0;
        QTest::newRow("first image copied") << 1;
        QTest::newRow("second image copied") << 2;
        QTest::newRow("document written") << 3;
    }
    void killedExportLeavesNoPartialFolder() {
        QFETCH(int, step);
        Resource* r = newResource(QStringLiteral("Killed"), QStringLiteral("pdf"));
        addSnip(r, QStringLiteral("a.png"), std::nullopt, {}, 1);
        addSnip(r, QStringLiteral("b.png"), std::nullopt, {}, 2);
        QTemporaryDir parent;
        // The export runs in a child process, which has a copy of the store and can be killed
        // without ending the test.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            int calls = 0;
            setExportStepHookForTesting([&](const QString&) {
                // SIGKILL cannot be caught, so no destructor or clean-up code runs in the child,
                // as in a real crash.
                if (calls++ == step) ::raise(SIGKILL);
            });
            writeMarkdownExport(r, parent.path());
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Had the export finished, the child would have left through _exit(0), and this would
        // fail. It shows that the chosen step was reached.
        QVERIFY(WIFSIGNALED(status));
        // Without the Hidden filter the list is empty: what the killed export left has a name that
        // starts with a dot.
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Its building folder is left; once it is old the next export removes it.
        const QStringList left = entriesOf(parent.path());
        QCOMPARE(left.size(), 1);
        // Makes the folder look 61 seconds old, which is enough for the next export to treat it as
        // abandoned.
        ageBy(parent.path() + QLatin1Char('/') + left.first(), 61);
        QCOMPARE(writeMarkdownExport(r, parent.path()), parent.path() + QStringLiteral("/Killed"));
        QCOMPARE(entriesOf(parent.path()), QStringList{QStringLiteral("Killed")});
        QCOMPARE(QDir(parent.path() + QStringLiteral("/Killed/assets")).entryList(QDir::Files),
                 QStringList({"a.png", "b.png"}));
    }

    // A building folder that a killed export left is removed by the next export into the same folder,
    // and only such a folder: not a fresh one another export may be writing, not one a running export
    // holds, not a link, and nothing a link inside points at.
    void nextExportRemovesLeftoverBuildingFolders_data() {
        QTest::addColumn<QString>("leftover");
        QTest::addColumn<bool>("removed");
        QTest::newRow("old folder") << "old" << true;
        QTest::newRow("old folder holding a link to an outside file") << "old with link" << true;
        QTest::newRow("fresh folder") << "fresh" << false;
        QTest::newRow("old folder a running export holds") << "held" << false;
        QTest::newRow("old link to another folder") << "link" << false;
        QTest::newRow("old folder under a name exports never make") << "other name" << false;
    }
    void nextExportRemovesLeftoverBuildingFolders() {
        QFETCH(QString, leftover);
        QFETCH(bool, removed);
        Resource* r = newResource(QStringLiteral("Swept"), QStringLiteral("pdf"));
        QTemporaryDir parent, outside;
        const QString outsideFile = outside.path() + QStringLiteral("/keep.txt");
        QFile keep(outsideFile);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("outside");
        keep.close();
        // Both names share the prefix, so the prefix alone must not be enough for a folder to be
        // removed.
        const QString name = leftover == QLatin1String("other name")
                                 ? QStringLiteral(".quillmere-export-0A")
                                 : QStringLiteral(".quillmere-export-k3v9q2");
        const QString path = parent.path() + QLatin1Char('/') + name;
        int held = -1;
        if (leftover == QLatin1String("link")) {
            QVERIFY(QFile::link(outside.path(), path));
        } else {
            QVERIFY(QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QDir().mkdir(path + QStringLiteral("/assets")));
            QFile part(path + QStringLiteral("/assets/a.png"));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.close();
            if (leftover == QLatin1String("old with link")) {
                // One link stands where the document would be, and another in the assets folder
                // leads to a whole outside folder. Removing the leftover has to remove the links
                // and leave alone what they point at.
                QVERIFY(QFile::link(outsideFile, path + QStringLiteral("/Swept.md")));
                QVERIFY(QFile::link(outside.path(), path + QStringLiteral("/assets/more")));
            }
            if (leftover == QLatin1String("held")) {
                held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                QVERIFY(held >= 0);
                // A flock belongs to the open file description, so an export in this same process
                // that opens the folder for itself still finds it locked. The descriptor must stay
                // open until the export has returned.
                QVERIFY(::flock(held, LOCK_EX | LOCK_NB) == 0);
            }
        }
        // Done last, because making entries in the folder renews its modification time. For the
        // link case it is the link's own time that is set.
        if (leftover != QLatin1String("fresh")) ageBy(path, 61);
        ageBy(outside.path(), 3600);
        const QFileInfo outsideBefore(outside.path());

        QCOMPARE(writeMarkdownExport(r, parent.path()), parent.path() + QStringLiteral("/Swept"));
        if (held >= 0) ::close(held);

        QStringList expected{QStringLiteral("Swept")};
        // The listing is sorted by name, and the dot comes before the letters.
        if (!removed) expected.prepend(name);
        QCOMPARE(entriesOf(parent.path()), expected);
        QCOMPARE(entriesOf(outside.path()), QStringList{QStringLiteral("keep.txt")});
        QCOMPARE(QFileInfo(outside.path()).lastModified(), outsideBefore.lastModified());
        QVERIFY(keep.open(QIODevice::ReadOnly));
        QCOMPARE(keep.readAll(), QByteArray("outside"));
        // A folder that stays must also keep its content. The link is left out here because its
        // path leads to the outside folder, which has no assets.
        if (!removed && leftover != QLatin1String("link"))
            QCOMPARE(entriesOf(path + QStringLiteral("/assets")), QStringList{QStringLiteral("a.png")});
    }

    // Lock changes just the last step: the document is written as usual, but the folder is not
    // revealed, and the toast says when the file manager will open.
    void lockWritesButDoesNotReveal() {
        Resource* r = newResource(QStringLiteral("Locked"), QStringLiteral("pdf"));
        QWidget study; // Lock needs a study window
        study.show();
        FocusEngine::shared().start(QStringLiteral("goal"), nullptr, r, FocusMode::lock);
        // Checked first, since without an active lock the export would reveal the folder and this
        // would be another test.
        QVERIFY(AppState::shared().isLocked());
        QTemporaryDir parent;
        exportThroughPanel(r, parent.path());
        QVERIFY(QFileInfo(parent.path() + QStringLiteral("/Locked/Locked.md")).isFile());
        QVERIFY(m_revealed.isEmpty());
        QCOMPARE(toastText(),
                 QStringLiteral("Exported Markdown · The file manager opens after this Focus Session"));
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("lock.fill"));
    }
};

QUILLMERE_TEST_MAIN(TestMarkdownExport)
#include "tst_markdownexport.moc"
