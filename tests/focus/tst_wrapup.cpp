// labels: gui
#include "app/AppState.h"
#include "focus/FocusEngine.h"
#include "focus/StatTile.h"
#include "focus/WrapUpSheet.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "notes/Export.h"
#include "platform/FileManager.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <ctime>

// The wrap-up sheet: its figures, the parked captures of the session, the takeaway and the export.
class TestWrapUp : public QObject {
    Q_OBJECT

    QMainWindow m_window;
    // Registered for the whole run in initTestCase() and taken out in cleanupTestCase(), before
    // this member is destroyed.
    FakeFileManager m_files;
    // The clock override reads this member each time it is called, so a test sets the current time
    // by assigning it.
    QDateTime m_now;

    // 2026-03-04 12:00 UTC is already March 5 in Auckland, the zone of this test.
    static QDateTime sessionStart() { return QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC); }

    // The resource goes into the store, which is how cleanup() finds it again and removes it.
    // Callers need not delete it.
    static Resource* resource(const QString& title, const QString& notes = {}) {
        auto* r = new Resource(title, ResourceKind::web);
        r->setUrlString(QStringLiteral("https://example.org/article"));
        mainContext()->insert(r);
        r->setNotes(notes);
        return r;
    }
    // Builds a finished session, by default 25 * 60 = 1500 seconds long. Tests that need a running
    // one clear the end time afterwards.
    static FocusSession* session(Resource* r, const QString& goal = QStringLiteral("Chapter 2"),
                                 qint64 seconds = 25 * 60) {
        auto* s = new FocusSession(goal, QStringLiteral("Writing"), r);
        mainContext()->insert(s);
        s->setResource(r);
        s->setStartedAt(sessionStart());
        s->setEndedAt(sessionStart().addSecs(seconds));
        return s;
    }
    // The minute counts from the session's start, so 5 means 12:05 UTC. A capture takes the
    // resource given, else that of its session, else none.
    static CaptureItem* capture(FocusSession* s, const QString& text, const QString& kindRaw, int minute,
                                Resource* r = nullptr) {
        auto* c = new CaptureItem(text, CaptureKind::thought);
        mainContext()->insert(c);
        // The raw string replaces the kind given to the constructor, which lets a row store a
        // value that is no known kind, such as "Lookup".
        c->setKindRaw(kindRaw);
        c->setCreatedAt(sessionStart().addSecs(60 * minute));
        c->setResource(r ? r : (s ? s->resource() : nullptr));
        c->setSession(s);
        return c;
    }
    // Keeps the order in which the sheet lists its rows, so comparing the result checks the
    // sorting as well as the content.
    static QStringList rowTexts(const WrapUpSheet& sheet) {
        QStringList out;
        for (CaptureRow* row : sheet.rows())
            out << row->item()->text();
        return out;
    }
    // Replaces the whole text without key events. takeawayKeys() is the test that sends real keys.
    static void type(WrapUpSheet& sheet, const QString& text) { sheet.takeawayField()->setPlainText(text); }

private Q_SLOTS:
    void initTestCase() {
        // tzset() makes the C library read the new zone. This must happen before a date is
        // converted to local time: in March Auckland is 13 hours ahead, so 12:00 UTC on March 4 is
        // 01:00 on March 5, the day the takeaway lines expect.
        qputenv("TZ", "Pacific/Auckland");
        tzset();
        // The takeaway's date is written in the default locale, so it is fixed here rather than
        // taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        setFileManagerForTesting(&m_files);
        m_window.resize(900, 700);
        m_window.show();
        // This window is the parent of the sheets, so it is on screen before the first of them is
        // made.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    void cleanupTestCase() { setFileManagerForTesting(nullptr); }
    // Runs after each data row too. The overrides go first, then the application state, which can
    // still refer to a session or an open resource, and only then the records: captures, the
    // sessions they point to, and last the resources that both point to.
    void cleanup() {
        Clock::setNowForTesting({});
        setExportFolderPickerForTesting({});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        AppState::shared().resetForTesting();
        for (CaptureItem* c : mainContext()->fetch<CaptureItem>())
            mainContext()->remove(c);
        for (FocusSession* s : mainContext()->fetch<FocusSession>())
            mainContext()->remove(s);
        for (Resource* r : mainContext()->fetch<Resource>())
            mainContext()->remove(r);
        // Sheets closed with WA_DeleteOnClose are deleted through the event loop; this finishes
        // any deletion still waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void statTilesShowTimeProgressAndShieldOrLock_data() {
        QTest::addColumn<QString>("modeRaw");
        QTest::addColumn<int>("distractions");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("values");
        // Under a minute the time is shown in seconds.
        QTest::newRow("soft, none shielded")
            << "soft" << 0 << qint64(59) << 0.0 << 0.0 << QStringList{"Focused", "Progress", "Shielded"}
            << QStringList{"59s", "0% → 0%", "0"};
        // 25 * 60 + 59 seconds is shown as 25m: the spare seconds are dropped, not rounded up.
        // 0.125 is 12.5 percent and a half rounds away from zero, giving 13%.
        QTest::newRow("soft, halves away from zero")
            << "soft" << 7 << qint64(25 * 60 + 59) << 0.125 << 0.5
            << QStringList{"Focused", "Progress", "Shielded"} << QStringList{"25m", "13% → 50%", "7"};
        // 3725 seconds is 1 h 2 min 5 s, shown without the seconds. In Lock the third tile names
        // the mode, and the count of 4 appears nowhere.
        QTest::newRow("lock, whatever the count")
            << "lock" << 4 << qint64(3725) << 0.3 << 1.0 << QStringList{"Focused", "Progress", "Mode"}
            << QStringList{"1h 2m", "30% → 100%", "Locked session"};
        // The raw mode is compared with its case, so "Lock" is treated as a soft session and its
        // count of 2 is shown.
        QTest::newRow("only exactly lock is Lock")
            << "Lock" << 2 << qint64(60) << 0.0 << 0.0 << QStringList{"Focused", "Progress", "Shielded"}
            << QStringList{"1m", "0% → 0%", "2"};
    }
    void statTilesShowTimeProgressAndShieldOrLock() {
        QFETCH(QString, modeRaw);
        QFETCH(int, distractions);
        QFETCH(qint64, seconds);
        QFETCH(double, from);
        QFETCH(double, to);
        FocusSession* s = session(resource(QStringLiteral("R")), QString(), seconds);
        s->setModeRaw(modeRaw);
        s->setDistractions(distractions);
        s->setProgressStart(from);
        s->setProgressEnd(to);
        // The tiles have their values as soon as the sheet is constructed; it need not be shown.
        WrapUpSheet sheet(s, &m_window);
        QStringList titles, values;
        for (StatTile* t : sheet.tiles()) {
            titles << t->title();
            values << t->value();
        }
        QTEST(titles, "titles");
        QTEST(values, "values");
        // The icon of the third tile changes together with its title.
        QCOMPARE(sheet.tiles()[2]->symbol(), modeRaw == QLatin1String("lock")
                                                 ? QStringLiteral("lock.fill")
                                                 : QStringLiteral("shield.lefthalf.filled"));
    }

    // The sheet follows its record: a later end time or count redraws it.
    void followsTheSession() {
        // 90 seconds after the start gives 1m once the seconds are dropped.
        m_now = sessionStart().addSecs(90);
        Clock::setNowForTesting([this] { return m_now; });
        FocusSession* s = session(resource(QStringLiteral("R")));
        // session() always sets an end time, so it is cleared here to get a session that is still
        // running.
        s->setEndedAt(std::nullopt);
        WrapUpSheet sheet(s, &m_window);
        QCOMPARE(sheet.tiles()[0]->value(), QStringLiteral("1m")); // up to now while it has no end
        s->setEndedAt(sessionStart().addSecs(7200));
        s->setDistractions(3);
        // Compared without waiting, so the sheet must redraw inside the setters themselves. 7200
        // seconds reads 2h 0m: a zero count of minutes is still written.
        QCOMPARE(sheet.tiles()[0]->value(), QStringLiteral("2h 0m"));
        QCOMPARE(sheet.tiles()[2]->value(), QStringLiteral("3"));
    }

    // A session that launch recovery closed runs to the last heartbeat it recorded.
    void recoveredSessionDuration() {
        // The clock stands a whole day after the start, so a recovery that ended the session at
        // the current time would give 24 hours.
        m_now = sessionStart().addDays(1);
        Clock::setNowForTesting([this] { return m_now; });
        FocusSession* s = session(resource(QStringLiteral("R")));
        s->setEndedAt(std::nullopt);
        // 17 * 60 + 20 = 1040 seconds, shown as 17m. With no end time set, this heartbeat is what
        // marks the session's end.
        s->setLastActiveAt(sessionStart().addSecs(17 * 60 + 20));
        FocusEngine::shared().recoverOrphanedSessions();
        // Recovery also offers the closed session for wrap-up, and the sheet below is built from
        // that pointer.
        QCOMPARE(AppState::shared().wrapUpSession(), s);
        WrapUpSheet sheet(AppState::shared().wrapUpSession(), &m_window);
        QCOMPARE(sheet.tiles()[0]->value(), QStringLiteral("17m"));
    }

    // A long value shrinks before it is cut, and is never drawn past its tile.
    void longValueShrinksThenCuts() {
        FocusSession* s = session(resource(QStringLiteral("R")));
        // Fifteen digits are too wide for a tile even at the smallest scale, so both steps,
        // shrinking and cutting, are needed.
        s->setDistractions(123456789012345);
        WrapUpSheet sheet(s, &m_window);
        sheet.show();
        // The tile has its real width only once the sheet has been laid out, and the scale depends
        // on that width.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        StatTile* tile = sheet.tiles()[2];
        QCOMPARE(tile->valueScale(), StatTile::minimumScale);
        QCOMPARE(tile->shownValue().right(1), QStringLiteral("…"));
        // The three tiles share the row equally.
        QVERIFY(qAbs(sheet.tiles()[0]->width() - tile->width()) <= 1);
    }

    void subtitleIsGoalElseResourceAsPlainText_data() {
        QTest::addColumn<QString>("goal");
        QTest::addColumn<bool>("withResource");
        QTest::addColumn<QString>("expected");
        QTest::newRow("goal") << "Finish chapter 2" << true << "Finish chapter 2";
        QTest::newRow("no goal: the resource") << "" << true << "Eigenvalues";
        // The fixed text is the last choice, used when neither a goal nor a resource is left.
        QTest::newRow("no goal, no resource") << "" << false << "Focus session";
        QTest::newRow("goal, no resource") << "Review" << false << "Review";
        // Left to detect the format itself, a QLabel would draw this as bold text and lose the
        // tags. That is why the label is also checked for Qt::PlainText.
        QTest::newRow("markup stays text") << "<b>bold</b>" << true << "<b>bold</b>";
    }
    void subtitleIsGoalElseResourceAsPlainText() {
        QFETCH(QString, goal);
        QFETCH(bool, withResource);
        FocusSession* s = session(resource(QStringLiteral("Eigenvalues")), goal);
        // The resource is made in each row and then deleted from the store, so this also checks
        // that deleting it clears the session's link to it.
        if (!withResource) mainContext()->remove(s->resource());
        WrapUpSheet sheet(s, &m_window);
        QTEST(sheet.subtitleLabel()->text(), "expected");
        QCOMPARE(sheet.subtitleLabel()->textFormat(), Qt::PlainText);
        // Without a resource there is nothing to take away or export.
        QCOMPARE(sheet.takeawayBlock()->isVisibleTo(&sheet), withResource);
        // The sheet is not on screen here, so isVisible() would be false for everything.
        // isVisibleTo() asks whether the button would show if the sheet did.
        QCOMPARE(sheet.exportButton()->isVisibleTo(&sheet), withResource);
        QVERIFY(sheet.doneButton()->isVisibleTo(&sheet));
    }

    // A goal longer than two lines ends the second line with an ellipsis.
    void subtitleAtMostTwoLines() {
        // Four repeats make 224 characters, well over two lines at the sheet's fixed width.
        const QString goal =
            QStringLiteral("Work through the proofs of every theorem in chapter two ").repeated(4);
        WrapUpSheet sheet(session(resource(QStringLiteral("R")), goal), &m_window);
        // The line break is part of the label's text, put there by the sheet, so the lines can be
        // counted by splitting the string.
        const QStringList lines = sheet.subtitleLabel()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(QStringLiteral("…")));
        // The tool tip keeps the whole goal, since the label has lost its end.
        QCOMPARE(sheet.subtitleLabel()->toolTip(), goal);
    }

    void parkedCapturesGroupByKindOrCleanRun_data() {
        // Captures as "kindRaw:text@minute"; a "*" before the text makes it another session's.
        QTest::addColumn<QStringList>("captures");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("none: clean run") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("look-ups only") << QStringList{"lookup:b@2", "lookup:a@1"}
                                       << QStringList{"Rabbit-Hole Queue"} << QStringList{"a", "b"};
        // Kind goes before time: L1 at minute 1 is the oldest capture, yet it comes third, after
        // T1 (3) and T2 (5) and before L2 (4).
        QTest::newRow("thoughts first, oldest first")
            << QStringList{"lookup:L1@1", "thought:T2@5", "thought:T1@3", "lookup:L2@4"}
            << QStringList{"Thought Parking Lot", "Rabbit-Hole Queue"} << QStringList{"T1", "T2", "L1", "L2"};
        // Only the exact string "lookup" goes to the queue. "Lookup", with a capital, lands among
        // the thoughts.
        QTest::newRow("unknown kind is a thought")
            << QStringList{"Lookup:odd@1", "lookup:real@2"}
            << QStringList{"Thought Parking Lot", "Rabbit-Hole Queue"} << QStringList{"odd", "real"};
        // The sort by time must be stable, or captures of the same minute could change places.
        QTest::newRow("equal times keep the store's order")
            << QStringList{"thought:first@1", "thought:second@1", "thought:third@1"}
            << QStringList{"Thought Parking Lot"} << QStringList{"first", "second", "third"};
        QTest::newRow("this session's only") << QStringList{"thought:*elsewhere@1", "thought:mine@2"}
                                             << QStringList{"Thought Parking Lot"} << QStringList{"mine"};
        QTest::newRow("only another session's: clean run")
            << QStringList{"lookup:*elsewhere@1"} << QStringList{} << QStringList{};
    }
    void parkedCapturesGroupByKindOrCleanRun() {
        QFETCH(QStringList, captures);
        Resource* r = resource(QStringLiteral("R"));
        FocusSession* s = session(r);
        // The other session has the same resource, so choosing captures by resource instead of by
        // session would show its items too.
        FocusSession* other = session(r);
        for (const QString& entry : captures) {
            // For "lookup:*elsewhere@1" the part before the colon gives the kind "lookup", the
            // part between colon and at sign gives "*elsewhere", and the part after the at sign
            // gives minute 1. The star then sends it to the other session and is removed from the
            // text.
            const QString kind = entry.section(QLatin1Char(':'), 0, 0);
            QString text = entry.section(QLatin1Char(':'), 1).section(QLatin1Char('@'), 0, 0);
            const int minute = entry.section(QLatin1Char('@'), 1).toInt();
            const bool elsewhere = text.startsWith(QLatin1Char('*'));
            if (elsewhere) text.remove(0, 1);
            capture(elsewhere ? other : s, text, kind, minute);
        }
        // This capture has the right resource and a time within the session, but no session of its
        // own. It must stay out of each row, and it must not spoil a clean run.
        capture(nullptr, QStringLiteral("made outside any session"), QStringLiteral("thought"), 3, r);
        WrapUpSheet sheet(s, &m_window);
        QTEST(sheet.sectionTitles(), "sections");
        QTEST(rowTexts(sheet), "rows");
        const bool clean = sheet.sectionTitles().isEmpty();
        // The list and the clean-run label exclude each other: the one not in use is a null
        // pointer, not a hidden widget, so test for null before using either.
        QCOMPARE(!sheet.parkedArea(), clean);
        QCOMPARE(bool(sheet.cleanRunLabel()), clean);
        if (clean)
            QCOMPARE(sheet.cleanRunLabel()->text(),
                     QStringLiteral("Nothing parked this session — clean run."));
    }

    // Rows follow their records: moved to the other queue, they change sections; the last one deleted
    // leaves the clean run.
    void rowsFollowTheirRecords() {
        FocusSession* s = session(resource(QStringLiteral("R")));
        CaptureItem* a = capture(s, QStringLiteral("a thought"), QStringLiteral("thought"), 1);
        a->setContextLabel(QStringLiteral("R · p.3"));
        a->setAnchorKind(QStringLiteral("page"));
        // The stored page counts from zero: 2 is shown as "p.3".
        a->setAnchorValue(2);
        WrapUpSheet sheet(s, &m_window);
        QCOMPARE(sheet.rows().size(), 1);
        QCOMPARE(sheet.rows()[0]->detailLabel()->text(),
                 QStringLiteral("p.3")); // the position, not the context
        sheet.rows()[0]->moveToOtherQueue();
        // The list is rebuilt from the event loop, so this waits. Rows fetched before the move
        // should not be used after it; ask the sheet for them again.
        QTRY_COMPARE(sheet.sectionTitles(), QStringList{QStringLiteral("Rabbit-Hole Queue")});
        mainContext()->remove(a);
        QTRY_VERIFY(sheet.cleanRunLabel());
        QVERIFY(!sheet.parkedArea());
    }

    // Many captures scroll inside the list; the takeaway and the buttons stay on the sheet.
    void manyCapturesScroll() {
        FocusSession* s = session(resource(QStringLiteral("R")));
        for (int i = 0; i < 30; ++i)
            capture(s, QStringLiteral("Parked thought %1").arg(i), QStringLiteral("thought"), i);
        WrapUpSheet sheet(s, &m_window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The area stops growing at its maximum height, and a scroll range above zero shows that
        // the 30 rows really are taller than that.
        QCOMPARE(sheet.parkedArea()->height(), WrapUpSheet::parkedMaximumHeight);
        QVERIFY(sheet.parkedArea()->verticalScrollBar()->maximum() > 0);
        // Saving the picture is a check too: the test fails if the file can't be written.
        QVERIFY(sheet.grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/wrap-up-scrolling.png")));
        QCOMPARE(sheet.width(), WrapUpSheet::sheetWidth);
        for (QWidget* w :
             {static_cast<QWidget*>(sheet.takeawayField()), static_cast<QWidget*>(sheet.doneButton())}) {
            QVERIFY(w->isVisible());
            // A widget pushed outside the sheet still counts as visible, so its rectangle is
            // mapped to the sheet's coordinates and must lie wholly inside.
            const QRect r(w->mapTo(&sheet, QPoint()), w->size());
            QVERIFY2(sheet.rect().contains(r), qPrintable(w->objectName()));
        }
    }

    void saveTakeaway_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedNotes");
        QTest::addColumn<QString>("expectedTakeaway");
        // White space at both ends is cut from the takeaway. The new line goes in front, a blank
        // line ends the quote, and the old notes follow unchanged.
        QTest::newRow("trimmed, before the old notes")
            << "# Old\n"
            << "  Eigenvectors keep their direction \n\n"
            << "> **Takeaway (Mar 5, 2026):** Eigenvectors keep their direction\n\n# Old\n"
            << "Eigenvectors keep their direction";
        QTest::newRow("empty notes get the line alone") << ""
                                                        << "One idea"
                                                        << "> **Takeaway (Mar 5, 2026):** One idea\n\n"
                                                        << "One idea";
        // Text that trims to nothing leaves the notes and the takeaway as they were, yet Done
        // still accepts the sheet.
        QTest::newRow("blank stores nothing") << "# Old\n"
                                              << " \n\t \n"
                                              << "# Old\n"
                                              << "";
        // Each later line gets its own quote mark, and an empty line gets a bare ">", so that
        // Markdown keeps it all in one block quote. The takeaway stored on the session has no
        // marks.
        QTest::newRow("later lines stay in the quote")
            << "x"
            << "First\nSecond\n\nThird"
            << "> **Takeaway (Mar 5, 2026):** First\n> Second\n>\n> Third\n\nx"
            << "First\nSecond\n\nThird";
    }
    void saveTakeaway() {
        QFETCH(QString, notes);
        QFETCH(QString, typed);
        FocusSession* s = session(resource(QStringLiteral("R"), notes));
        WrapUpSheet sheet(s, &m_window);
        type(sheet, typed);
        // click() works on a sheet that is not shown, and saving is finished when it returns.
        sheet.doneButton()->click();
        QTEST(s->resource()->notes(), "expectedNotes");
        QTEST(s->takeaway(), "expectedTakeaway");
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    // The date is the session's local calendar day in the user's locale, medium style.
    void takeawayDate_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << "Mar 5, 2026";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "05.03.2026";
        QTest::newRow("British English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "5 Mar 2026";
    }
    void takeawayDate() {
        QFETCH(QLocale, locale);
        // takeawayDate() has to read the default locale when it is called. cleanup() puts US
        // English back for the next row.
        QLocale::setDefault(locale);
        FocusSession* s = session(resource(QStringLiteral("R")));
        QTEST(WrapUpSheet::takeawayDate(s), "date");
    }

    // Export writes the takeaway first and exports the session's resource, whatever is open; Done then
    // adds nothing, and a later edit is not stored. A new showing starts empty and may add one more.
    void exportThenDone() {
        QTemporaryDir parent;
        // The picker holds a reference to the local folder object, so it must not outlive this
        // function's use; cleanup() removes it straight afterwards.
        setExportFolderPickerForTesting([&] { return parent.path(); });
        Resource* studied = resource(QStringLiteral("Spectral Theorem"), QStringLiteral("Old notes [12%]"));
        // Another resource is opened so that an export of the open one, instead of the session's,
        // is caught by the check for its folder below.
        AppState::shared().open(resource(QStringLiteral("Something Else")));
        FocusSession* s = session(studied);
        // Made on the heap because WA_DeleteOnClose deletes the sheet when it closes, which a
        // stack object could not survive.
        auto* sheet = new WrapUpSheet(s, &m_window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        type(*sheet, QStringLiteral("Symmetric means orthogonal eigenvectors"));
        // The order matters: the takeaway must reach the notes before the file is written, or the
        // exported file would lack it.
        sheet->exportButton()->click();
        QVERIFY(sheet->isVisible()); // the sheet stays
        QVERIFY(sheet->takeawaySaved());
        const QString line =
            QStringLiteral("> **Takeaway (Mar 5, 2026):** Symmetric means orthogonal eigenvectors\n\n");
        QCOMPARE(studied->notes(), line + QStringLiteral("Old notes [12%]"));
        // The export makes a folder named after the resource's title, with a Markdown file of the
        // same name inside it.
        QFile md(parent.filePath(QStringLiteral("Spectral Theorem/Spectral Theorem.md")));
        QVERIFY(md.open(QIODevice::ReadOnly));
        const QString exported = QString::fromUtf8(md.readAll());
        QVERIFY2(exported.startsWith(QStringLiteral("# Spectral Theorem\n")), qPrintable(exported));
        QVERIFY2(exported.contains(QStringLiteral("## Notes\n\n") + line), qPrintable(exported));
        QVERIFY(!QFile::exists(parent.filePath(QStringLiteral("Something Else"))));
        // With no toast set, value_or() gives an empty message, so the comparison fails normally
        // instead of reading an empty optional.
        QCOMPARE(AppState::shared().toast().value_or(ToastMessage{}).text,
                 QStringLiteral("Exported Markdown"));

        // The takeaway was saved by the export, so this edit must change neither the notes nor the
        // session.
        type(*sheet, QStringLiteral("Changed my mind"));
        QPointer<WrapUpSheet> guard(sheet);
        sheet->doneButton()->click();
        // The sheet is deleted after it closes, so the test waits for the guarded pointer to
        // clear.
        QTRY_VERIFY(!guard);
        QCOMPARE(studied->notes(), line + QStringLiteral("Old notes [12%]"));
        QCOMPARE(s->takeaway(), QStringLiteral("Symmetric means orthogonal eigenvectors"));

        // The saved mark belongs to the sheet, not to the session: a second sheet starts unsaved
        // and empty, although the session already has a takeaway.
        WrapUpSheet again(s, &m_window);
        QVERIFY(again.takeawayField()->toPlainText().isEmpty());
        QVERIFY(!again.takeawaySaved());
        type(again, QStringLiteral("Second look"));
        again.saveTakeaway();
        // The newest takeaway goes on top and the earlier one stays below it, so the notes now
        // begin with both lines.
        QVERIFY(studied->notes().startsWith(QStringLiteral("> **Takeaway (Mar 5, 2026):** Second look\n\n") +
                                            line));
    }

    // The resource deleted while the sheet is shown: the takeaway and the export go, and nothing is stored.
    void resourceDeletedWhileShown() {
        // With an empty goal the subtitle comes from the resource, so deleting the resource must
        // change it to the fixed text.
        FocusSession* s = session(resource(QStringLiteral("R")), QString());
        s->setModeRaw(QStringLiteral("lock"));
        WrapUpSheet sheet(s, &m_window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.takeawayField()->isVisible());
        const int tall = sheet.height();
        type(sheet, QStringLiteral("Typed before the delete"));
        mainContext()->remove(s->resource());
        // No waiting here: the sheet must react while the record is being removed.
        QVERIFY(!sheet.takeawayBlock()->isVisible());
        QVERIFY(!sheet.exportButton()->isVisible());
        QVERIFY(sheet.height() < tall); // the sheet fits what is left
        QCOMPARE(sheet.subtitleLabel()->text(), QStringLiteral("Focus session"));
        QVERIFY(
            sheet.grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/wrap-up-no-resource.png")));
        // Called directly, because the field and the export button are hidden by now. The typed
        // text is still there, but without a resource not even the session may receive it.
        sheet.saveTakeaway();
        QVERIFY(!sheet.takeawaySaved());
        QVERIFY(s->takeaway().isEmpty());
    }

    // Return is Done; Shift+Return starts a new line; the field grows to three lines, then scrolls.
    void takeawayKeys() {
        FocusSession* s = session(resource(QStringLiteral("R")));
        auto* sheet = new WrapUpSheet(s, &m_window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<WrapUpSheet> guard(sheet);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTextEdit* field = sheet->takeawayField();
        field->setFocus();
        // Heights are compared with each other and not with pixel counts, which depend on the
        // font.
        const int oneLine = field->height();
        QTest::keyClicks(field, QStringLiteral("one"));
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("two"));
        // The sheet would close on a plain Return, so a live pointer shows that Shift+Return was
        // taken as text.
        QVERIFY(guard);
        QCOMPARE(field->toPlainText(), QStringLiteral("one\ntwo"));
        QTRY_VERIFY(field->height() > oneLine);
        const int twoLines = field->height();
        // Alt+Return starts a new line as well.
        QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
        QTest::keyClicks(field, QStringLiteral("three"));
        QTRY_VERIFY(field->height() > twoLines);
        const int threeLines = field->height();
        for (const char* more : {"four", "five"}) {
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, QString::fromLatin1(more));
        }
        // Two more lines are added, making five, but the height must stay at three and the rest is
        // reached by scrolling.
        QTRY_COMPARE(field->height(), threeLines);
        QVERIFY(field->verticalScrollBar()->maximum() > 0);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!guard);
        // The session and its resource outlive the sheet, so they can be read after it is gone.
        // Each line typed became a quoted line; the first three are enough to show it.
        QVERIFY(s->resource()->notes().startsWith(
            QStringLiteral("> **Takeaway (Mar 5, 2026):** one\n> two\n> three")));
    }
};

// The include of the .moc file after this is needed because the class with Q_OBJECT is declared in
// a .cpp file.
QUILLMERE_TEST_MAIN(TestWrapUp)
#include "tst_wrapup.moc"
