// labels: gui
#include "app/AppState.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "notes/ConfirmDialog.h"
#include "notes/EmptyStateView.h"
#include "notes/HighlightChip.h"
#include "notes/HighlightsTab.h"
#include "notes/QueueTab.h"
#include "notes/SnipCard.h"
#include "notes/SnipsTab.h"
#include "notes/StudyPanel.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace {
// The resource goes into the main context before any snip, highlight or capture is attached to it.
// The tests keep only the plain pointer and never delete it. A test that makes its own resource
// starts with empty lists, so its counts don't depend on earlier tests.
Resource* newResource(ResourceKind kind = ResourceKind::pdf) {
    auto* r = new Resource(QStringLiteral("Algorithms"), kind);
    mainContext()->insert(r);
    return r;
}

// A larger secondsAgo makes an older snip. Explicit ages keep the order certain, since snips made
// in a quick loop could otherwise get nearly equal times. Without an anchor the snip has no place
// to jump to.
Snip* newSnip(Resource* r, const QString& fileName, int secondsAgo,
              std::optional<Anchor> anchor = std::nullopt) {
    auto* s = new Snip(fileName, anchor);
    mainContext()->insert(s);
    s->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
    s->setResource(r);
    return s;
}

// Writes a real file into the snips folder, where a snip finds it by file name. The size of 480 by
// 200 matters: recognitionUpdatesCard compares the copied image with it. A failing QVERIFY here
// marks the test as failed but returns only from this helper, so the caller goes on.
void writeImage(const QString& name, QColor color = Qt::darkGreen) {
    QImage image(480, 200, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont("DejaVu Sans", 28));
    p.drawText(image.rect(), Qt::AlignCenter, "Binary heap: " + name);
    // The painter must finish before the image is saved, so that the file holds the complete
    // drawing.
    p.end();
    QVERIFY(image.save(snipsFolderURL() + "/" + name));
}

// The category is a plain string, so a test can store one that matches no enum value, such as
// "nonsense". The constructor's keyIdea is only a start value that setCategoryRaw replaces.
Highlight* newHighlight(Resource* r, const QString& category, const QString& text,
                        std::optional<Anchor> anchor, int secondsAgo) {
    auto* h = new Highlight(HighlightCategory::keyIdea, text, anchor);
    mainContext()->insert(h);
    h->setCategoryRaw(category);
    h->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
    h->setResource(r);
    return h;
}

// Separators become "-", so one list comparison checks the entries, their order and their
// grouping.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Renders the widget to a PNG. Only the writing of the file is checked; the picture is not
// compared with anything.
void saveShot(QWidget* w, const QString& name) {
    QVERIFY(w->grab().save(QuillmereTest::screenshotPath(name + QStringLiteral(".png"))));
}

// Every card built so far sits below the one before, 14 pixels apart, and none is cut by another.
bool cardsStacked(const SnipsTab& tab) {
    const SnipCard* above = nullptr;
    for (int i = 0; i < tab.snipCount(); ++i) {
        const SnipCard* card = tab.cardAt(i);
        // Cards are built on demand, so the check covers the unbroken run from index 0 and ends
        // with success at the first index without a card.
        if (!card) return true;
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A card with top
        // 0 and height 100 has bottom 99, so the next one must start at 99 + 1 + 14 = 114.
        if (above && card->geometry().top() != above->geometry().bottom() + 1 + 14) return false;
        // A card lower than its size hint would have part of its content cut off.
        if (card->height() < card->sizeHint().height()) return false;
        above = card;
    }
    return true;
}
} // namespace

// The tests share the main context, the AppState singleton and the confirm handler, and each test
// makes its own resource. Checks with QTRY run the event loop until a tab has caught up with a
// model change; plain QVERIFY and QCOMPARE demand the result at once.
class TestStudyTabs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName("Adwaita");
        QVERIFY(mainContext());
        // With autosave off, a change stays unsaved until a test calls save() itself. deleteSnip
        // relies on this to look at the image file between the deletion and the save.
        mainContext()->setAutosaveEnabled(false);
    }
    // Qt Test runs this after each test function and each data row, also after a failure. Without
    // it, a confirm answer installed by one test would still be in force in the next.
    void cleanup() {
        AppState::shared().resetForTesting();
        setConfirmHandlerForTesting({});
    }

    void snipCardsNewestFirstAndLazy() {
        Resource* r = newResource();
        for (int i = 0; i < 30; ++i) {
            writeImage(QString("L%1.png").arg(i));
            // The age falls as i grows: L0 is 100 seconds old and L29 is 71. Newest first
            // therefore puts L29 at index 0 and L0 at index 29.
            newSnip(r, QString("L%1.png").arg(i), 100 - i, Anchor::page(i));
        }
        SnipsTab tab(r);
        tab.resize(360, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCOMPARE(tab.snipCount(), 30);
        QTRY_VERIFY(tab.cardAt(0) && tab.cardAt(0)->imageLoaded());
        QCOMPARE(tab.cardAt(0)->snip()->fileName(), QStringLiteral("L29.png"));
        QVERIFY(!tab.cardAt(29)); // far below: not built yet
        QScrollBar* bar = tab.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The comma expression scrolls again on each retry. Building cards near the end can change
        // the scroll range, so a single jump to the old maximum might stop short of the last card.
        QTRY_VERIFY((bar->setValue(bar->maximum()), tab.cardAt(29) && bar->value() >= bar->maximum()));
        QTRY_VERIFY(tab.cardAt(29)->imageLoaded());
        QCOMPARE(tab.cardAt(29)->snip()->fileName(), QStringLiteral("L0.png"));
        // The first cards, far above now, dropped their images.
        QVERIFY(!tab.cardAt(0)->imageLoaded());
        saveShot(&tab, "snips-tab");
    }

    void snipCardsKeepTheirPlace() {
        // Wide, tall, small and unreadable images: each card's place is set before its image arrives.
        Resource* r = newResource();
        // The fourth entry is a default QSize, which is invalid, so no file is written for it. The
        // six sizes are used twice over the 12 snips, which leaves K3 and K9 without an image.
        const QList<QSize> sizes{{480, 200}, {300, 600}, {100, 50}, {}, {1200, 500}, {480, 200}};
        for (int i = 0; i < 12; ++i) {
            const QSize size = sizes[i % sizes.size()];
            const QString name = QString("K%1.png").arg(i);
            if (size.isValid()) {
                QImage image(size, QImage::Format_RGB32);
                image.fill(QColor::fromHsv(i * 30, 120, 200));
                QVERIFY(image.save(snipsFolderURL() + "/" + name));
            }
            Snip* s = newSnip(r, name, 100 - i, Anchor::page(i));
            // Every snip gets finished text, so toggleText() below has something to show and no
            // card is still waiting for recognition.
            s->setOcrText(QString("text of %1\nsecond line").arg(i));
            s->setOcrDone(true);
        }
        SnipsTab tab(r);
        tab.resize(360, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(tab.cardAt(0) && tab.cardAt(0)->imageLoaded());
        QList<QRect> before;
        // Records the cards built at this scroll position, up to the first missing index. At least
        // five are needed because the checks below read indices up to 4.
        for (int i = 0; tab.cardAt(i); ++i)
            before << tab.cardAt(i)->geometry();
        QVERIFY(before.size() >= 5);
        // Waits until each recorded card has its image, letting through those whose file does not
        // exist. Comparing the places earlier would miss a shift caused by a late image.
        for (int i = 0; i < before.size(); ++i)
            QTRY_VERIFY(tab.cardAt(i)->imageLoaded() ||
                        !QFile::exists(snipsFolderURL() + "/" + tab.cardAt(i)->snip()->fileName()));
        QTest::qWait(50); // the images change no card: waits for the absence of a relayout
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(tab.cardAt(i)->geometry(), before[i]);
        QVERIFY(cardsStacked(tab));
        // Newest first: K11 (wide), K10 (wider), K9 (no file), K8 (small), K7 (tall).
        QCOMPARE(tab.cardAt(2)->findChild<QLabel*>("snipImage")->text(), QStringLiteral("Missing snip"));
        // The missing image's symbol beside its text, on that card only; the menu is a symbol, no text.
        QVERIFY(tab.cardAt(2)->findChild<QLabel*>("missingSnipSymbol")->isVisible());
        QVERIFY(!tab.cardAt(2)->findChild<QLabel*>("missingSnipSymbol")->pixmap().isNull());
        QVERIFY(!tab.cardAt(3)->findChild<QLabel*>("missingSnipSymbol")->isVisible());
        const auto* menuButton = tab.cardAt(0)->findChild<QToolButton*>("snipMenu");
        QVERIFY(menuButton->text().isEmpty());
        QVERIFY(!menuButton->icon().pixmap(16).isNull());
        // Card 3 shows K8, and 8 % 6 = 2 selects the 100 by 50 image, which keeps its height of
        // 50.
        QCOMPARE(tab.cardAt(3)->findChild<QLabel*>("snipImage")->pixmap().height(), 50); // not scaled up
        // Card 4 shows K7, and 7 % 6 = 1 selects the 300 by 600 image. It is the tall case, so the
        // height limit decides both the label and the pixmap.
        QCOMPARE(tab.cardAt(4)->findChild<QLabel*>("snipImage")->height(), SnipCard::maxImageHeight);
        QCOMPARE(tab.cardAt(4)->findChild<QLabel*>("snipImage")->pixmap().height(), SnipCard::maxImageHeight);

        // A card showing its text pushes the ones below down; one above the view leaves the view still.
        tab.cardAt(0)->toggleText();
        QTRY_VERIFY(tab.cardAt(0)->height() > before[0].height());
        QTRY_VERIFY(cardsStacked(tab));
        QScrollBar* bar = tab.scrollArea()->verticalScrollBar();
        QTRY_VERIFY((bar->setValue(bar->maximum()), tab.cardAt(11) && bar->value() >= bar->maximum()));
        SnipCard* watched = tab.cardAt(9);
        QVERIFY(watched);
        // The position is taken relative to the tab, so it includes scrolling. When card 0 shrinks
        // far above, the cards below move up in the content, and the scroll value has to change by
        // the same amount for this number to stay equal.
        const int onScreen = watched->mapTo(&tab, QPoint()).y();
        tab.cardAt(0)->toggleText();
        QTRY_VERIFY(tab.cardAt(0)->height() == before[0].height());
        QTest::qWait(20); // waits for the absence of a jump
        QCOMPARE(watched->mapTo(&tab, QPoint()).y(), onScreen);
        QVERIFY(cardsStacked(tab));

        // A wider panel: wider cards, images shown again at the new width, still stacked.
        tab.resize(520, 700);
        // Cards are 24 pixels narrower than the scrolled content: a content width of 500 gives
        // cards of 476. The wait is needed because the new layout may come only after the resize.
        QTRY_COMPARE(tab.cardAt(9)->width(), tab.scrollArea()->widget()->width() - 24);
        QTRY_VERIFY(cardsStacked(tab));
        // Card 1 shows K10, and 10 % 6 = 4 selects the 1200 by 500 image. It has enough pixels to
        // fill the wider card, so its pixmap must grow with the panel.
        QTRY_VERIFY(tab.cardAt(1)->findChild<QLabel*>("snipImage")->pixmap().width() >
                    before[1].width() - 20);
        saveShot(&tab, "snips-tab-sizes");
    }

    void recognitionUpdatesCard() {
        Resource* r = newResource();
        writeImage("ocr.png");
        // No anchor is given, so the jump button stays hidden below.
        Snip* s = newSnip(r, "ocr.png", 0);
        SnipCard card(s, r);
        card.show();
        QVERIFY(card.spinner()->isVisible());
        QVERIFY(!card.jumpButton()->isVisible());
        // The caller owns the menu that buildMenu() returns. Its entries reflect the snip at the
        // time of the call, so a second menu is built once the text is there.
        std::unique_ptr<QMenu> before(card.buildMenu());
        QCOMPARE(menuTexts(before.get()), (QStringList{"Copy Image", "-", "Delete Snip…"}));
        // The leading blanks and the final line break are deliberate: the text view, the clipboard
        // and the notes must all keep them.
        s->setOcrText("  heap order\n");
        // The card must follow the snip within the setter call, since the checks after it neither
        // wait nor run the event loop.
        s->setOcrDone(true);
        QVERIFY(!card.spinner()->isVisible());
        QCOMPARE(card.textButton()->text(), QStringLiteral("Show Text"));
        std::unique_ptr<QMenu> after(card.buildMenu());
        QCOMPARE(menuTexts(after.get()), (QStringList{"Copy Image", "Copy Text", "Translate Text",
                                                      "Insert Text into Notes", "-", "Delete Snip…"}));
        card.textButton()->click();
        QVERIFY(card.textView()->isVisible());
        QCOMPARE(card.textView()->text(), QStringLiteral("  heap order\n"));
        card.copyText();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("  heap order\n"));
        r->setNotes("notes");
        card.insertTextIntoNotes();
        // Appended (no editor on screen), after one line break of its own.
        QCOMPARE(r->notes(), QStringLiteral("notes\n\n```\n  heap order\n\n```\n"));
        // Only blanks recognised: no text control, no text items.
        s->setOcrText(" \n ");
        QVERIFY(!card.textButton()->isVisible());
        // Copying the image does not depend on recognised text, and it yields the full 480 by 200
        // pixels rather than the size shown on the card.
        card.copyImage();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(480, 200));
    }

    void deleteSnip_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("present") << "del.png" << true;
        QTest::newRow("already gone") << "gone.png" << false;
        // This name contains a path that leads out of its folder. Deleting such a snip must still
        // clean the notes, but the store file has to survive.
        QTest::newRow("hostile") << "../Quillmere.store" << false;
    }
    void deleteSnip() {
        QFETCH(QString, fileName);
        QFETCH(bool, fileExists);
        Resource* r = newResource();
        if (fileExists) writeImage(fileName);
        const QString store = dataFolderURL() + "/Quillmere.store";
        // Makes sure there is a store file whose survival can be checked. The short circuit
        // matters: opening an existing file with WriteOnly would empty it.
        QVERIFY(QFile::exists(store) || QFile(store).open(QIODevice::WriteOnly));
        const QString line = "![Snip](assets/" + fileName + ") [p.2]";
        // Two lines mention the deleted file, the generated link and a line edited by hand, and
        // both must go. The first line and the link to other.png must stay.
        r->setNotes("first\n" + line + "\nmine (assets/" + fileName +
                    ") edited\n![Snip](assets/other.png)\n");
        Snip* s = newSnip(r, fileName, 0);
        // After the deletion the object may be destroyed, which clears the QPointer, or still
        // exist and be marked as deleted. The check below accepts either.
        QPointer<Snip> watch(s);
        SnipCard card(s, r);
        // Answers in place of the dialog and agrees only to this exact title, so any other
        // question would count as a refusal and the notes would stay unchanged.
        setConfirmHandlerForTesting(
            [](const QString& title, const QString&) { return title == "Delete this snip?"; });
        card.askToDelete();
        QCOMPARE(r->notes(), QStringLiteral("first\n![Snip](assets/other.png)\n"));
        QVERIFY(!watch || watch->isDeleted());
        // The image stays until the deletion is saved: a restart before that finds the snip again.
        if (!fileName.contains('/')) QCOMPARE(QFile::exists(snipsFolderURL() + "/" + fileName), fileExists);
        // Saving makes the deletion final, and only then does the image file go. In the "already
        // gone" row there is no file before or after, and the save must still succeed.
        QVERIFY2(mainContext()->save(), qPrintable(mainContext()->lastError()));
        if (!fileName.contains('/')) QVERIFY(!QFile::exists(snipsFolderURL() + "/" + fileName));
        QVERIFY(QFile::exists(store));
    }

    void highlightOrder_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QString>("expected");
        // Expected strings name the highlights by creation index: a, b, c. Here a is older but has
        // value 9, and b has value 1, so the value decides before the age and the result is "ba".
        QTest::newRow("page 2 before page 10") << QList<double>{9, 1} << QList<int>{10, 5} << "ba";
        // With equal values the oldest comes first: ages 1, 3, 2 give b, then c, then a.
        QTest::newRow("same page, order made") << QList<double>{3, 3, 3} << QList<int>{1, 3, 2} << "bca";
        QTest::newRow("kind ignored") << QList<double>{0.5, 0, 120} << QList<int>{1, 1, 1} << "bac";
    }
    void highlightOrder() {
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, ages);
        QFETCH(QString, expected);
        Resource* r = newResource();
        for (int i = 0; i < values.size(); ++i) {
            Highlight* h = newHighlight(r, "keyIdea", QString(QChar('a' + i)), Anchor::page(0), ages[i]);
            // The value is overwritten after the page anchor is set, which allows fractions such
            // as 0.5 beside whole pages.
            h->setAnchorValue(values[i]);
        }
        QString got;
        // filtered() needs no tab, so the order is tested without a widget; nullopt selects all
        // categories.
        for (Highlight* h : HighlightsTab::filtered(r, std::nullopt))
            got += h->text();
        QCOMPARE(got, expected);
    }

    void highlightChipsAndFilter() {
        Resource* r = newResource();
        newHighlight(r, "keyIdea", "A heap is a complete binary tree.", Anchor::page(1), 5);
        newHighlight(r, "nonsense", "Unknown category counts as Key Idea.", Anchor::page(2), 4);
        newHighlight(r, "confusing", "Why is sift-down O(log n)?\nline 2\nline 3\nline 4\nline 5\nline 6",
                     Anchor::page(3), 3);
        newHighlight(r, "example", "Heapsort on [5, 3, 8].", std::nullopt, 2);
        HighlightsTab tab(r);
        tab.resize(360, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QList<int> counts;
        for (QAbstractButton* b : tab.chips())
            counts << static_cast<HighlightChip*>(b)->count();
        // The first chip counts all four highlights. The second counts two, because the unknown
        // category is added to Key Idea, and the other two count one each.
        QCOMPARE(counts, (QList<int>{4, 2, 1, 1}));
        QVERIFY(tab.chips()[0]->isChecked());
        saveShot(&tab, "highlights-tab");
        tab.chips()[1]->click();
        QTRY_COMPARE(tab.shownHighlights().size(), 2);
        // Tapping the selected chip keeps it.
        tab.chips()[1]->click();
        QTest::qWait(20); // waits for the absence of a change
        QCOMPARE(tab.filter(), std::optional<HighlightCategory>(HighlightCategory::keyIdea));
        QVERIFY(tab.chips()[1]->isChecked());
        // An empty category.
        for (Highlight* h : r->highlights())
            if (h->categoryRaw() == "example") mainContext()->remove(h);
        tab.selectFilter(HighlightCategory::example);
        // The cast gives null unless the tab currently shows an EmptyStateView, so it also tells
        // which kind of content is on screen.
        auto* empty = qobject_cast<EmptyStateView*>(tab.content());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Nothing marked “Example”"));
        // A highlight made in the viewer appears at once.
        newHighlight(r, "example", "New one", Anchor::page(0), 0);
        QTRY_COMPARE(tab.shownHighlights().size(), 1);
    }

    void highlightActions() {
        Resource* r = newResource();
        Highlight* h = newHighlight(r, "keyIdea", "one\ntwo", Anchor::page(4), 0);
        Highlight* bare = newHighlight(r, "keyIdea", "bare", std::nullopt, 0);
        HighlightsTab tab(r);
        std::unique_ptr<QMenu> menu(tab.contextMenu(h, nullptr));
        QCOMPARE(menuTexts(menu.get()),
                 (QStringList{"Copy Text", "Quote in Notes", "-", "Remove Highlight…"}));
        tab.quoteInNotes(h);
        tab.quoteInNotes(bare);
        // Line breaks inside the highlight become spaces, which keeps the quote on a single "> "
        // line. Anchor::page(4) is written as p.5 because pages count from zero, and a highlight
        // without an anchor gets no page mark.
        QCOMPARE(r->notes(), QStringLiteral("\n> one two [p.5]\n\n> bare\n"));
        QStringList order;
        // Records "marking" only if the callback gets this highlight while it is not yet deleted.
        // This fixes the order: the viewer removes its mark first, then the model drops the
        // highlight.
        AppState::shared().bridge()->removeHighlight = [&order, h](Highlight* x) {
            order << (x == h && !x->isDeleted() ? "marking" : "wrong");
        };
        // A refusal must leave everything as it was: the highlight stays and the viewer is not
        // called.
        setConfirmHandlerForTesting([](const QString&, const QString&) { return false; });
        tab.askToRemove(h);
        QVERIFY(!h->isDeleted());
        QVERIFY(order.isEmpty());
        setConfirmHandlerForTesting([](const QString& title, const QString& message) {
            return title == "Remove this highlight?" && message == cannotBeUndoneMessage();
        });
        QPointer<Highlight> watch(h);
        tab.askToRemove(h);
        QCOMPARE(order, QStringList{"marking"});
        QVERIFY(!watch || watch->isDeleted());
    }

    void videoHighlights() {
        Resource* r = newResource(ResourceKind::youtube);
        HighlightsTab tab(r);
        auto* empty = qobject_cast<EmptyStateView*>(tab.content());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Highlights are for text"));
        // The four chips exist even though a video shows only the explanation.
        QCOMPARE(tab.chips().size(), 4);
    }

    void queueSectionsAndDraft() {
        Resource* r = newResource();
        // capture() below names no resource, so r has to be the open one for the captures to land
        // in this tab.
        AppState::shared().open(r);
        QueueTab tab(r);
        tab.resize(360, 500);
        tab.show();
        QVERIFY(qobject_cast<EmptyStateView*>(tab.content()));
        // A draft of blanks adds no capture, but the field is cleared all the same.
        tab.draftField()->setText("   ");
        tab.submitDraft();
        QCOMPARE(r->captures().size(), 0);
        QVERIFY(tab.draftField()->text().isEmpty());
        AppState::shared().capture("a thought", CaptureKind::thought);
        QTRY_COMPARE(tab.sectionTitles(), QStringList{"Thought Parking Lot"});
        tab.draftField()->setText("  priority queue  ");
        QTest::keyClick(tab.draftField(), Qt::Key_Return);
        QVERIFY(tab.draftField()->text().isEmpty());
        // The look-up was added after the thought, yet its section comes first: the order of
        // sections is fixed, and a section appears only while it has captures.
        QTRY_COMPARE(tab.sectionTitles(), (QStringList{"Rabbit-Hole Queue", "Thought Parking Lot"}));
        const QList<CaptureItem*> lookups = QueueTab::captures(r, CaptureKind::lookup);
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups[0]->text(), QStringLiteral("priority queue"));
        auto* odd = new CaptureItem("odd kind", CaptureKind::thought);
        mainContext()->insert(odd);
        // "idea" matches no known kind. Such a capture counts as a thought, which gives two with
        // "a thought".
        odd->setKindRaw("idea");
        odd->setResource(r);
        QCOMPARE(QueueTab::captures(r, CaptureKind::thought).size(), 2);
        AppState::shared().capture("https://en.wikipedia.org/wiki/Heap_(data_structure)",
                                   CaptureKind::lookup);
        // A second look-up joins the existing section, so the number of sections stays at two.
        QTRY_COMPARE(tab.sectionTitles().size(), 2);
        saveShot(&tab, "queue-tab");
        // Moving the look-ups away removes their section.
        for (CaptureItem* c : QueueTab::captures(r, CaptureKind::lookup))
            c->setKindRaw("thought");
        QTRY_COMPARE(tab.sectionTitles(), QStringList{"Thought Parking Lot"});
        // Done captures stay; the last one deleted brings back the empty state.
        for (CaptureItem* c : r->captures())
            c->setIsDone(true);
        QTest::qWait(20); // done captures stay: waits for the absence of a change
        QCOMPARE(tab.sectionTitles(), QStringList{"Thought Parking Lot"});
        for (CaptureItem* c : r->captures())
            mainContext()->remove(c);
        QTRY_VERIFY(qobject_cast<EmptyStateView*>(tab.content()));
    }

    void emptySnipsStartSnip() {
        Resource* r = newResource(ResourceKind::youtube);
        AppState::shared().open(r);
        int frames = 0;
        // Counts the requests and never runs the completion it receives, so the click leads to no
        // image and only the call itself is tested.
        AppState::shared().bridge()->captureFrame = [&frames](ViewerBridge::ImageCompletion) { ++frames; };
        SnipsTab tab(r);
        auto* empty = qobject_cast<EmptyStateView*>(tab.content());
        QVERIFY(empty);
        QCOMPARE(empty->description(),
                 QStringLiteral("Capture the current video frame straight into your notes."));
        empty->findChild<QPushButton*>("emptyStateAction")->click();
        // The click must reach the bridge exactly once and without a detour through the event
        // loop, since nothing waits here.
        QCOMPARE(frames, 1);
    }
};

QUILLMERE_TEST_MAIN(TestStudyTabs)
#include "tst_studytabs.moc"
