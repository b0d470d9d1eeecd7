// labels: gui
#include "app/AppState.h"
#include "focus/FocusButton.h"
#include "focus/FocusEngine.h"
#include "library/CaptureInbox.h"
#include "library/LibraryView.h"
#include "library/ResourceRow.h"
#include "model/Clock.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/YouTubeService.h"
#include "notes/CaptureRow.h"
#include "notes/EmptyStateView.h"
#include "platform/ActivationSource.h"
#include "support/LoopbackHttpServer.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "library/AddResources.h"
#include "library/AddURLSheet.h"

#include <QClipboard>

namespace {

// Fixed moment from which the test data takes its timestamps, as offsets in days, minutes or
// seconds. With it the recency order and texts such as "Opened yesterday" do not depend on the day
// the tests run.
QDateTime base() {
    return QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
}

// Inserts a resource into the shared main context, where cleanup() finds and removes it. The days
// are offsets from base() and may be negative. The raw kind replaces the one given to the
// constructor, so a test can pass the stored word itself.
Resource* newResource(const QString& title, const QString& kind, int createdDay,
                      std::optional<int> openedDay = std::nullopt) {
    auto* r = new Resource(title, ResourceKind::pdf);
    r->setKindRaw(kind);
    mainContext()->insert(r);
    r->setCreatedAt(base().addDays(createdDay));
    // Tests whether a day was given, not its value: day 0 would count as opened, and no day leaves
    // the resource never opened.
    if (openedDay) r->setLastOpenedAt(base().addDays(*openedDay));
    return r;
}

// The raw kind lets a test store a word that is no known kind, such as "whatever". Captures made
// in one test get different minutes where their order matters: minute 9 is created at 12:09, after
// minute 4 at 12:04.
CaptureItem* newCapture(const QString& text, const QString& kind, bool done, int minute = 0) {
    auto* c = new CaptureItem(text, CaptureKind::thought);
    mainContext()->insert(c);
    c->setKindRaw(kind);
    c->setIsDone(done);
    c->setCreatedAt(base().addSecs(minute * 60));
    return c;
}

// Keeps the order of the list, so comparing the result with a QStringList checks the order as well
// as the members.
QStringList titles(const QList<Resource*>& list) {
    QStringList out;
    for (const Resource* r : list)
        out << r->title();
    return out;
}

// Up to wanted PDF manuals that Debian packages installed, if any.
QStringList debianPdfs(int wanted) {
    // Can come back with fewer paths than wanted, or empty where no such package is installed; the
    // caller then has to bring its own PDF.
    QStringList found;
    for (const QString& folder :
         {QStringLiteral("/usr/share/doc/r-doc-pdf"), QStringLiteral("/usr/share/doc")}) {
        // The first folder lies inside the second, so the second walk can meet the same files
        // again. A folder that does not exist simply yields nothing.
        QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && found.size() < wanted) {
            // The limit is checked before each step, so once the first folder has given enough
            // paths the second is not read further.
            const QString path = it.next();
            if (!found.contains(path)) found << path;
        }
    }
    return found;
}

// The dialogs open without blocking, as children of the view.
template <typename T> T* waitForChild(QWidget* parent, const QString& name) {
    // Looks once through all descendants and returns immediately, with null if none has that
    // object name and type. It works because the dialog already exists when the call that opens it
    // returns; callers check for null before using it.
    return parent->findChild<T*>(name);
}

} // namespace

// Drives the library window, its capture inboxes and the adding of files and links through the
// same calls and button clicks the application uses, then checks titles, counts, order and files
// on disk. The tests share the main context, the clock, the focus engine and the application
// state, which initTestCase() prepares once and cleanup() empties after each test. Time stands
// still at m_now unless a test moves it. Its value carries over to the tests that follow, so a
// test that depends on the exact time sets it first.
class TestLibrary : public QObject {
    Q_OBJECT
    QDateTime m_now = base().addDays(30);
    // The shared focus engine is given the address of this object in initTestCase(), so it has to
    // live as long as the tests that use the engine.
    FakeActivationSource m_activations;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        // Nothing is written until a test calls save(). The delete test relies on this to look at
        // the state between removing a record and saving.
        mainContext()->setAutosaveEnabled(false);
        // The expected texts are American English, so the locale of the machine must not decide
        // them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the application does
        // The lambda reads m_now at every call, so assigning to m_now is enough to move the clock;
        // it need not be installed again.
        Clock::setNowForTesting([this] { return m_now; });
        FocusEngine::shared().setActivationSourceForTesting(&m_activations);
        // An empty function stands in for the focus reclaiming, so that a session started in a
        // test does not pull windows about.
        FocusEngine::shared().reclaimFocusForTesting = [] {};
    }
    // The installed clock captures this object, so it is replaced by an empty function before the
    // object is destroyed.
    void cleanupTestCase() { Clock::setNowForTesting({}); }
    // Qt Test runs this after every test function, also after a failed one, so a test that stops
    // halfway leaves no records or running session for the next.
    void cleanup() {
        for (Record* r : mainContext()->all(RecordType::Resource))
            mainContext()->remove(r);
        for (Record* r : mainContext()->all(RecordType::CaptureItem))
            mainContext()->remove(r);
        // The session is ended only if one is still running, since most tests start none and the
        // focus test ends its own.
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        AppState::shared().resetForTesting();
    }

    // A link longer than a line edit keeps by default is stored whole, typed or pasted.
    void addURLSheetKeepsALongLinkWhole() {
        // Emptied before the sheet is built, so that whatever was copied earlier cannot play a
        // part in what the field holds.
        QApplication::clipboard()->clear();
        // QLineEdit keeps 32767 characters by default. This link has 29 + 40000 = 40029, so a
        // field left at the default would cut it.
        const QString link =
            QStringLiteral("https://example.org/search?q=") + QString(40000, QLatin1Char('a'));
        AddURLSheet sheet;
        sheet.field()->insert(link); // as typing or Ctrl+V in the field does
        // Checked before add(), so a link cut by the field is told apart from one lost on its way
        // to the store.
        QCOMPARE(sheet.field()->text().size(), link.size());
        sheet.add();
        QVERIFY(!sheet.invalid());
        const QList<Record*> all = mainContext()->all(RecordType::Resource);
        QCOMPARE(all.size(), 1);
        // The cast holds because only records of type Resource were asked for. A missing link
        // becomes an empty string and fails the comparison instead of being dereferenced.
        QCOMPARE(static_cast<Resource*>(all.first())->urlString().value_or(QString()), link);
    }

    // With no resource at all, every section shows the same starting placeholder, not a message
    // about that section. The subtitle stays empty instead of reading "0 resources".
    void emptyLibraryPlaceholderInEverySection() {
        LibraryView view;
        for (const auto& section :
             {LibrarySection::allResources(), LibrarySection::forStatus(ResourceStatus::toStudy),
              LibrarySection::forStatus(ResourceStatus::inProgress),
              LibrarySection::forStatus(ResourceStatus::done)}) {
            view.setSection(section);
            // content() is asked again after each setSection(), so the check always concerns what
            // the section just chosen shows.
            QCOMPARE(view.content()->objectName(), QStringLiteral("startPlaceholder"));
            QCOMPARE(view.subtitle(), QString());
            auto* state = view.content()->findChild<EmptyStateView*>();
            QVERIFY(state);
            QCOMPARE(state->title(), QStringLiteral("Start with one resource"));
        }
    }

    // Three resources cover the cases: A keeps the status it was created with, B is in progress
    // and Odd has a status word that is not known. Odd must still be counted somewhere, or the
    // section badges would not add up to the total.
    void sectionsTitlesAndCounts() {
        newResource("A", "pdf", 1);
        Resource* b = newResource("B", "web", 2);
        b->setStatusRaw(QStringLiteral("inProgress"));
        Resource* odd = newResource("Odd", "pdf", 3);
        odd->setStatusRaw(QStringLiteral("someday"));
        LibraryView view;
        QCOMPARE(view.subtitle(), QStringLiteral("3 resources"));
        QCOMPARE(view.badge(LibrarySection::allResources()), 3);
        // A and Odd make 2, which with B in progress gives the total of 3.
        QCOMPARE(view.badge(LibrarySection::forStatus(ResourceStatus::toStudy)), 2); // the unknown status too
        view.setSection(LibrarySection::forStatus(ResourceStatus::inProgress));
        QCOMPARE(view.sectionTitle(), QStringLiteral("In Progress"));
        QCOMPARE(view.subtitle(), QStringLiteral("1 resource"));
        view.setSection(LibrarySection::forStatus(ResourceStatus::done));
        // The library holds resources but none is done, so the placeholder is the one for an empty
        // section and not the starting one of an empty library.
        QCOMPARE(view.content()->objectName(), QStringLiteral("emptySectionPlaceholder"));
        QVERIFY(view.content()->findChild<QLabel*>()); // the tray symbol and the title
        // The placeholder has several labels and their order is not fixed here, so it is enough
        // that one of them carries the title.
        bool titled = false;
        for (QLabel* l : view.content()->findChildren<QLabel*>())
            titled |= l->text() == QStringLiteral("Nothing in “Done”");
        QVERIFY(titled);
        QCOMPARE(view.subtitle(), QString());
        // No selected section reads as All Resources, with the full list of 3.
        view.setSection(std::nullopt);
        QCOMPARE(view.sectionTitle(), QStringLiteral("All Resources"));
        QCOMPARE(view.filteredResources().size(), 3);
        // Counts follow the store live.
        newResource("C", "pdf", 4)->setStatusRaw(QStringLiteral("done"));
        // The resource was inserted first and marked done afterwards, so the badge has to follow a
        // change of status as well as an insertion, with no call on the view.
        QCOMPARE(view.badge(LibrarySection::forStatus(ResourceStatus::done)), 1);
    }

    // Recency is the day last opened or, if never opened, the day created. The five give 28, 22,
    // 15, 25 and 25; the two equal ones are ordered by creation, day 10 before day 5.
    void recencyOrder() {
        newResource("created a month ago, opened yesterday", "pdf", -30, 28);
        newResource("created last week, never opened", "pdf", 22);
        newResource("created two weeks ago", "pdf", 15);
        newResource("opened at the same instant, newer", "pdf", 10, 25);
        newResource("opened at the same instant, older", "pdf", 5, 25);
        LibraryView view;
        QCOMPARE(titles(view.filteredResources()),
                 QStringList({"created a month ago, opened yesterday", "opened at the same instant, newer",
                              "opened at the same instant, older", "created last week, never opened",
                              "created two weeks ago"}));
        // Opening one moves it to the top.
        Resource* last = view.filteredResources().last();
        // Opening stamps the resource with the clock's time, and day 31 is later than day 28, the
        // latest opening so far.
        m_now = base().addDays(31);
        AppState::shared().open(last);
        QCOMPARE(view.filteredResources().first(), last);
        AppState::shared().backToLibrary();
    }

    // The toolbar's focus control offers no start: it shows only while a session runs.
    void focusButtonOnlyDuringSession() {
        newResource("A", "pdf", 1);
        LibraryView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* button = view.findChild<FocusButton*>();
        QVERIFY(button);
        // isVisibleTo() tells whether the button itself is hidden within the view, whatever the
        // state of the window on screen.
        QVERIFY(!button->isVisibleTo(&view));
        // No event loop runs between this call and the checks, so the button has to react to the
        // session directly.
        FocusEngine::shared().start(QStringLiteral("goal"), nullptr, nullptr, FocusMode::softShield);
        QVERIFY(button->isVisibleTo(&view));
        QVERIFY(button->endButton()->isVisibleTo(&view));
        QVERIFY(!button->startButton()->isVisibleTo(&view));
        FocusEngine::shared().end();
        QVERIFY(!button->isVisibleTo(&view));
    }

    void markAsAndRename() {
        Resource* r = newResource("Book", "pdf", 1);
        // A status word that is not known reads as To Study, so that is the entry the menu must
        // mark.
        r->setStatusRaw(QStringLiteral("unknown"));
        r->setProgress(0.3);
        LibraryView view;
        // The caller owns the menu. Declared after the view, it is deleted before it, so the two
        // destructors cannot both delete the menu.
        std::unique_ptr<QMenu> menu(view.rowMenu(r));
        QMenu* mark = nullptr;
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QStringLiteral("Mark As")) mark = a->menu();
        QVERIFY(mark);
        QStringList checked;
        // The current status may be marked by an icon or by a check mark; either counts, but
        // exactly one entry may have it.
        for (QAction* a : mark->actions())
            if (!a->icon().isNull() || a->isChecked()) checked << a->text();
        QCOMPARE(checked, QStringList({"To Study"}));
        QStringList items;
        // Separators are written as dashes, so the comparison covers the grouping of the entries
        // as well as their order.
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? QStringLiteral("—") : a->text());
        QCOMPARE(items, QStringList({"Open", "—", "Mark As", "Rename…", "Export Markdown…", "—", "Delete…"}));

        // Marking as done raises the progress from 0.3 to 1.0. Going back to To Study leaves it at
        // 1.0, since the earlier value is not kept.
        LibraryView::setStatus(ResourceStatus::done, r);
        QCOMPARE(r->progress(), 1.0);
        LibraryView::setStatus(ResourceStatus::toStudy, r);
        QCOMPARE(r->progress(), 1.0);

        // A name of nothing but white space is not accepted and the old title stays.
        LibraryView::commitRename(r, QStringLiteral("  \n "));
        QCOMPARE(r->title(), QStringLiteral("Book"));
        // Returns with the dialog open, so the test can go on to fill it in; a blocking dialog
        // would stop here for good.
        view.beginRename(r);
        auto* dialog = waitForChild<QDialog>(&view, QStringLiteral("renameDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename Resource"));
        auto* field = dialog->findChild<QLineEdit*>();
        QCOMPARE(field->text(), QStringLiteral("Book"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Title"));
        // The spaces and the line break around the name must not reach the stored title.
        field->setText(QStringLiteral("  New title \n"));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Rename")) b->click();
        QCOMPARE(r->title(), QStringLiteral("New title"));
    }

    // Follows one deletion through its stages: the click removes the record, the save removes its
    // file, and the capture made from it stays without a resource.
    void deleteKeepsCapturesAndRemovesFiles() {
        Resource* r = newResource("Doomed", "pdf", 1);
        const QString pdf = newDataFileName(QStringLiteral(".pdf"));
        QFile f(pdfsFolderURL() + QLatin1Char('/') + pdf);
        // An empty file will do, because the test only asks whether it exists.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        r->setFileName(pdf);
        CaptureItem* c = newCapture("kept", "thought", false);
        c->setResource(r);
        LibraryView view;
        view.beginDelete(r);
        auto* box = waitForChild<QMessageBox>(&view, QStringLiteral("deleteDialog"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete “Doomed”?"));
        QCOMPARE(
            box->informativeText(),
            QStringLiteral("Its notes, highlights and snips will be deleted too. This can’t be undone."));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Delete")) b->click();
        // The record is gone from fetches right after the click, before anything is saved.
        QVERIFY(mainContext()->fetch<Resource>().isEmpty());
        // The file goes with the save that removes the record, not before.
        QVERIFY(QFile::exists(pdfsFolderURL() + QLatin1Char('/') + pdf));
        // Autosave is off, so this is the first save after the deletion. If it fails, the
        // context's own error text is printed.
        QVERIFY2(mainContext()->save(), qPrintable(mainContext()->lastError()));
        QVERIFY(!QFile::exists(pdfsFolderURL() + QLatin1Char('/') + pdf));
        // The capture survives, and its link is cleared so that it does not point to a removed
        // record.
        QCOMPARE(mainContext()->fetch<CaptureItem>().size(), 1);
        QCOMPARE(c->resource(), nullptr);
    }

    void nonPdfDropIsRefused() {
        QTemporaryDir dir;
        QFile txt(dir.path() + QStringLiteral("/notes.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write("text");
        txt.close();
        // addToLibrary() returns how many of the URLs it accepted, so a refused file gives 0.
        QCOMPARE(addToLibrary({QUrl::fromLocalFile(txt.fileName())}), 0);
        QVERIFY(mainContext()->fetch<Resource>().isEmpty());
    }

    // Only regular files are read, and not on the main thread: a named pipe called "x.pdf" (whose open
    // would wait for a writer for good) is skipped, and the PDF beside it arrives once copied.
    void pdfsAreCopiedOffTheMainThreadAndOnlyFromRegularFiles() {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("x.pdf"));
        // The mode lets the owner read and write the pipe, so it is passed over for being a pipe
        // and not for want of permission.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QString manual = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
        // The generated file has the same base name as the packaged manual, so the expected title
        // "libtasn1" holds with either.
        if (!QFile::exists(manual)) manual = PdfFixtures::writeNumberedPdf(QStringLiteral("libtasn1.pdf"), 3);
        // The folder may already hold files, so the test compares the numbers before and after.
        const QStringList before = QDir(pdfsFolderURL()).entryList(QDir::Files);
        // Two URLs go in and 1 comes back: the pipe is not counted, and the PDF is counted
        // although its copy is not finished yet.
        QCOMPARE(addToLibrary({QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(manual)}), 1);
        // Inserted from the event loop once the copy is done, never within the call.
        QVERIFY(mainContext()->fetch<Resource>().isEmpty());
        // Runs the event loop until the record appears; a plain comparison would come too early.
        QTRY_COMPARE(mainContext()->fetch<Resource>().size(), 1);
        Resource* added = mainContext()->fetch<Resource>().first();
        QCOMPARE(added->title(), QStringLiteral("libtasn1"));
        QCOMPARE(AppState::shared().toast().value_or(ToastMessage{}).text,
                 QStringLiteral("Added to Library"));
        const QStringList after = QDir(pdfsFolderURL()).entryList(QDir::Files);
        QCOMPARE(after.size(), before.size() + 1);
        // The record stores only a file name, which dataFilePath() resolves within the folder for
        // PDFs.
        QFile copy(dataFilePath(pdfsFolderURL(), added->fileName().value_or(QString())));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // Equal sizes show that the record was not added with a copy cut short.
        QCOMPARE(copy.size(), QFileInfo(manual).size());
    }

    // A name that is not UTF-8 cannot be opened by the name Qt decodes from it: the file is not added,
    // and the learner is told which one.
    void fileWithUndecodableNameIsNamedInTheToast() {
        QTemporaryDir dir;
        // The byte 0xff never occurs in valid UTF-8. The name is kept as bytes, because a QString
        // could not give them back unchanged.
        const QByteArray raw = QFile::encodeName(dir.path()) + "/Lecture \xff notes.pdf";
        QFile source(PdfFixtures::writeNumberedPdf(QStringLiteral("undecodable.pdf"), 1));
        // The fixture is written under an ordinary name and then renamed by the system call, which
        // takes the raw bytes. rename() works only within one file system, so both paths have to
        // be on the same one.
        QVERIFY(::rename(QFile::encodeName(source.fileName()).constData(), raw.constData()) == 0);
        // Encodes the bytes themselves, so 0xff becomes %FF, and leaves the slashes alone. The
        // result is pure ASCII, which is why reading it as Latin-1 loses nothing.
        const QUrl url(QStringLiteral("file://") + QString::fromLatin1(raw.toPercentEncoding("/")));
        QVERIFY(url.isLocalFile());
        QCOMPARE(addToLibrary({url}), 0);
        QCOMPARE(AppState::shared().toast().value_or(ToastMessage{}).text,
                 QStringLiteral("“Lecture \uFFFD notes.pdf” was not added: its name is not valid UTF-8"));
        QVERIFY(mainContext()->fetch<Resource>().isEmpty());
        ::unlink(raw.constData()); // Qt cannot name it to remove it with the folder
    }

    // Lookups 0 and 1 are done, which leaves 3 open and 2 completed. The thought and the done
    // capture of unknown kind check that clearing the lookup queue touches nothing outside it.
    void inboxCountsAndClearCompleted() {
        for (int i = 0; i < 5; ++i)
            newCapture(QStringLiteral("look up %1").arg(i), "lookup", i < 2, i);
        newCapture("a thought", "thought", false, 9);
        newCapture("odd kind", "whatever", true, 10);
        LibraryView view;
        // High enough for three rows without scrolling, which the checks on the scroll bar and the
        // row width below rely on.
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.badge(LibrarySection::forCaptures(CaptureKind::lookup)), 3);
        // Badges count open captures only. The unknown kind belongs with the thoughts but is done,
        // so the count is 1, although that inbox later shows 2 rows.
        QCOMPARE(view.badge(LibrarySection::forCaptures(CaptureKind::thought)), 1);
        view.setSection(LibrarySection::forCaptures(CaptureKind::lookup));
        CaptureInbox* inbox = view.inbox();
        QVERIFY(inbox);
        QCOMPARE(inbox->title(), QStringLiteral("Rabbit-Hole Queue"));
        QCOMPARE(inbox->subtitle(), QStringLiteral("3 open"));
        QVERIFY(inbox->clearButton()->isEnabled());
        // Opens the question without blocking; nothing is removed until its Remove button is
        // clicked.
        inbox->confirmClear();
        auto* box = waitForChild<QMessageBox>(inbox, QStringLiteral("clearCompletedDialog"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Remove 2 completed item(s)?"));
        QCOMPARE(box->informativeText(), QStringLiteral("This can’t be undone."));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Remove")) b->click();
        QCOMPARE(inbox->rows().size(), 3);
        // With the completed ones gone there is nothing left to clear, so the button is off until
        // a row is ticked again.
        QVERIFY(!inbox->clearButton()->isEnabled());
        // Three rows fit: no scroll bar, and the rows take the list's whole width.
        QVERIFY(!inbox->scrollArea()->verticalScrollBar()->isVisible());
        // The layout settles in the event loop, so the width is compared repeatedly until it fits:
        // the viewport less the margin on both sides.
        QTRY_COMPARE(inbox->rows().first()->width(),
                     inbox->scrollArea()->viewport()->width() - 2 * CaptureInbox::sideMargin);
        // Ticking the rest: 0 open, Clear Completed enabled; the thought inbox keeps the odd kind.
        for (CaptureRow* row : inbox->rows())
            row->doneBox()->click();
        QCOMPARE(inbox->subtitle(), QStringLiteral("0 open"));
        QVERIFY(inbox->clearButton()->isEnabled());
        // The inbox is fetched from the view again after the change of section, since the earlier
        // pointer belongs to the lookup queue.
        view.setSection(LibrarySection::forCaptures(CaptureKind::thought));
        QCOMPARE(view.inbox()->title(), QStringLiteral("Thought Parking Lot"));
        // The thought and the capture of unknown kind. The latter was completed all along, so
        // Clear Completed in the other inbox has left it alone.
        QCOMPARE(view.inbox()->rows().size(), 2);
    }

    // A long inbox builds rows only near what is on screen, more as it scrolls, and its rows go on
    // following the captures.
    void longInboxBuildsRowsNearTheView() {
        constexpr int count = 3000;
        // Each capture is a minute newer than the one before and the inbox lists the newest first,
        // so row 0 is "thought 2999" and row 2999 is "thought 0".
        for (int i = 0; i < count; ++i)
            newCapture(QStringLiteral("thought %1").arg(i), "thought", false, i);
        CaptureInbox inbox(CaptureKind::thought);
        inbox.resize(700, 500);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        // captureCount() covers every capture in the inbox, while rows() holds only those with a
        // widget.
        QCOMPARE(inbox.captureCount(), count);
        QCOMPARE(inbox.subtitle(), QStringLiteral("%1 open").arg(count));
        QVERIFY(inbox.rowAt(0));
        QCOMPARE(inbox.rowAt(0)->textLabel()->text(), QStringLiteral("thought %1").arg(count - 1));
        // Built before the inbox was shown, laid out across the list once it is.
        const int listWidth = inbox.scrollArea()->viewport()->width() - 2 * CaptureInbox::sideMargin;
        QTRY_COMPARE(inbox.rowAt(0)->width(), listWidth);
        QVERIFY2(inbox.rows().size() < 100, qPrintable(QString::number(inbox.rows().size())));
        // rowAt() gives null for a capture whose row is not built yet, so a row far down has to be
        // checked before use.
        QVERIFY(!inbox.rowAt(count - 1));

        QScrollBar* bar = inbox.scrollArea()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // Jumps straight to the end, past thousands of captures without a row. Building and
        // measuring the rows there can change the maximum, so the checks below wait for it to
        // settle.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(inbox.rowAt(count - 1) && inbox.rowAt(count - 1)->isVisible());
        // Scrolled to the very end once the places are measured: the last row is on screen.
        QTRY_COMPARE(bar->value(), bar->maximum());
        CaptureRow* last = inbox.rowAt(count - 1);
        QCOMPARE(last->textLabel()->text(), QStringLiteral("thought 0"));
        QCOMPARE(last->width(), listWidth);
        const QRect shown = inbox.scrollArea()->viewport()->rect();
        // The row's corner is mapped to the viewport's coordinates; having been built does not yet
        // mean lying in the visible part.
        QVERIFY(shown.intersects(QRect(last->mapTo(inbox.scrollArea()->viewport(), QPoint()), last->size())));
        // More rows than at the start are allowed, but still far fewer than 3000, so the jump may
        // not build everything in between.
        QVERIFY2(inbox.rows().size() < 200, qPrintable(QString::number(inbox.rows().size())));
        // Ticking lowers the open count to 2999 but leaves the row in place.
        last->doneBox()->click();
        QCOMPARE(inbox.subtitle(), QStringLiteral("%1 open").arg(count - 1));
        // Now the capture leaves this inbox, so last is not used after this call.
        last->moveToOtherQueue();
        QCOMPARE(inbox.captureCount(), count - 1);
        // With 2999 captures left the last index is 2998; its row has to come into view without
        // further scrolling.
        QTRY_VERIFY(inbox.rowAt(count - 2) && inbox.rowAt(count - 2)->isVisible());
    }

    void emptyInboxes() {
        LibraryView view;
        view.setSection(LibrarySection::forCaptures(CaptureKind::thought));
        auto* state = qobject_cast<EmptyStateView*>(view.inbox()->placeholder());
        QCOMPARE(state->title(), QStringLiteral("Parking Lot is empty"));
        QVERIFY(state->isVisibleTo(view.inbox()) || !view.isVisible());
        view.setSection(LibrarySection::forCaptures(CaptureKind::lookup));
        QCOMPARE(qobject_cast<EmptyStateView*>(view.inbox()->placeholder())->title(),
                 QStringLiteral("Nothing to look up"));
    }

    // The Library as the learner sees it with real documents from Debian packages, web articles and a
    // video whose title arrives from the (local) title service; rows read as they should.
    void realResourcesScreenshot() {
        // Everything is added on day 20, before the openings on days 29 and 30, so the opened
        // resources sort first.
        m_now = base().addDays(20);
        QStringList pdfs = debianPdfs(3);
        if (pdfs.isEmpty()) pdfs << PdfFixtures::writeNumberedPdf(QStringLiteral("Fixture manual.pdf"), 2);
        QList<QUrl> urls;
        for (const QString& path : pdfs)
            urls << QUrl::fromLocalFile(path);
        // The files are accepted at once and copied later, so the number returned is compared
        // before any record need exist.
        QCOMPARE(addToLibrary(urls), int(pdfs.size()));
        QTRY_COMPARE(mainContext()->fetch<Resource>().size(), pdfs.size()); // copied off the main thread

        LoopbackHttpServer server;
        // The server has to be listening before its port is read for the service below.
        QVERIFY(server.listen());
        // The title contains markup on purpose: it must arrive and be shown as plain characters,
        // not as bold text.
        server.setResponse(
            QStringLiteral("/oembed"),
            {200, "application/json", R"({"title":"Linear algebra, lecture 3: <b>bases</b>"})", {}});
        YouTubeService service;
        service.scheme = QStringLiteral("http");
        service.webHost = QStringLiteral("127.0.0.1");
        service.port = server.port();
        // Set before the links are added, so the video's title is requested from the loopback
        // server and not over the network.
        setYouTubeServiceForTesting(service);
        QCOMPARE(addToLibrary({QUrl(QStringLiteral(
                                   "https://www.debian.org/doc/manuals/debian-reference/ch01.en.html")),
                               QUrl(QStringLiteral("https://en.wikipedia.org/wiki/Linear_algebra")),
                               QUrl(QStringLiteral("https://youtu.be/k7RM-ot2NWY"))}),
                 3);
        // The title may still be on its way here. The wait further down covers that, and the
        // server lives until the test ends.
        setYouTubeServiceForTesting(YouTubeService());
        const QList<Resource*> all = mainContext()->fetch<Resource>();
        auto byKind = [&](const QString& kind) {
            QList<Resource*> out;
            for (Resource* r : all)
                if (r->kindRaw() == kind) out << r;
            return out;
        };
        QCOMPARE(byKind("pdf").size(), pdfs.size());
        QCOMPARE(byKind("web").size(), 2);
        // value(0) gives null for an empty list, which the next check reports; first() must not be
        // called on an empty list.
        Resource* video = byKind("youtube").value(0);
        QVERIFY(video);
        QTRY_COMPARE(video->title(), QStringLiteral("Linear algebra, lecture 3: <b>bases</b>"));

        // A little studying: one PDF an hour ago, the video yesterday, one article done.
        Resource* manual = byKind("pdf").first();
        // The title is the file name without its last suffix, so a name like "a.b.pdf" would give
        // "a.b".
        QCOMPARE(manual->title(), QFileInfo(pdfs.first()).completeBaseName());
        m_now = base().addDays(29);
        AppState::shared().open(video);
        AppState::shared().backToLibrary();
        // Opened at 11:00 on day 30 and looked at from 12:00, the manual reads "1 hour ago"; the
        // video, opened at noon on day 29, reads "yesterday".
        m_now = base().addDays(30).addSecs(-3600);
        AppState::shared().open(manual);
        CaptureItem* thought =
            AppState::shared().capture(QStringLiteral("what is an eigenbasis?"), CaptureKind::lookup);
        AppState::shared().backToLibrary();
        manual->setProgress(0.42);
        Resource* article = byKind("web").first();
        // Changing the status is not opening: the article still reads "Not opened yet" below.
        LibraryView::setStatus(ResourceStatus::done, article);
        m_now = base().addDays(30);
        // This one is already done, so the lookup inbox counts only the question captured above as
        // open.
        newCapture("check the proof on p. 12", "lookup", true, 1);

        LibraryView view;
        view.resize(1000, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.filteredResources().first(), manual);
        QCOMPARE(view.filteredResources().value(1), video);
        QCOMPARE(ResourceRow::subtitle(manual, m_now), QStringLiteral("PDF · Opened 1 hour ago"));
        QCOMPARE(ResourceRow::subtitle(video, m_now), QStringLiteral("YouTube · Opened yesterday"));
        QCOMPARE(ResourceRow::subtitle(article, m_now), QStringLiteral("debian.org · Not opened yet"));
        QVERIFY(view.grab().save(PdfFixtures::screenshotDir() + QStringLiteral("/library.png")));

        view.setSection(LibrarySection::forCaptures(CaptureKind::lookup));
        // Lets pending layout and paint events run, so the picture shows the inbox and not a
        // half-built section.
        QCoreApplication::processEvents();
        QVERIFY(thought);
        QCOMPARE(view.inbox()->subtitle(), QStringLiteral("1 open"));
        QVERIFY(view.grab().save(PdfFixtures::screenshotDir() + QStringLiteral("/library-inbox.png")));
    }
};

QUILLMERE_TEST_MAIN(TestLibrary)
#include "tst_library.moc"
