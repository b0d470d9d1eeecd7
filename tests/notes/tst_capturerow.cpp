// labels: gui
#include "app/AppState.h"
#include "focus/FocusEngine.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "notes/ConfirmDialog.h"
#include "platform/LinkOpener.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

namespace {
// Puts a resource in the main context for captures to point at. The pdf kind is the same for each
// caller, because the tests here vary the title and nothing else.
Resource* newResource(const QString& title) {
    auto* r = new Resource(title, ResourceKind::pdf);
    mainContext()->insert(r);
    return r;
}

// Takes the kind as a raw string so that a test can store one such as "idea" without going through
// CaptureKind. The constructor's thought is overwritten straight after the insert.
CaptureItem* newCapture(const QString& text, const QString& kind, Resource* resource = nullptr,
                        std::optional<Anchor> anchor = std::nullopt) {
    auto* c = new CaptureItem(text, CaptureKind::thought);
    mainContext()->insert(c);
    c->setKindRaw(kind);
    // An anchor is stored as two fields, a kind and a value, so both are set together. Without an
    // anchor neither setter runs.
    if (anchor) {
        c->setAnchorKind(Anchor::storedKind(anchor));
        c->setAnchorValue(Anchor::storedValue(anchor));
    }
    c->setResource(resource);
    return c;
}

// Flattens a menu into strings that QCOMPARE can check in one go, order included. A separator
// becomes "-", and a disabled "Open Link" becomes "Open Link (off)".
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
    return texts;
}
} // namespace

// Tests CaptureRow on captures inserted in the shared main context, mostly without showing the
// row. Static helpers such as link(), searchURL() and detailText() are called directly; the rest
// goes through a row's buttons, labels and menu. AppState, FocusEngine and the confirm handler are
// process-wide, so what one test sets there must be undone before the next.
class TestCaptureRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
    }
    // Qt Test runs this after each test and data row, even when a check failed, so an open
    // resource or a confirm handler that refers to a test's locals does not reach the next one.
    void cleanup() {
        AppState::shared().resetForTesting();
        setConfirmHandlerForTesting({});
    }

    void onlyHttpAndHttpsTextIsALink_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLink");
        QTest::newRow("https") << "https://example.org/a?b=c" << true;
        QTest::newRow("http") << "http://example.org" << true;
        // The text is judged as typed: QUrl would lower-case this scheme, yet no link is expected.
        QTest::newRow("upper case scheme") << "HTTPS://example.org" << false;
        QTest::newRow("httpfoo") << "httpfoo://example.org" << false;
        QTest::newRow("bare host") << "example.org" << false;
        QTest::newRow("phrase") << "binary heap" << false;
        QTest::newRow("ftp") << "ftp://example.org" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("leading space") << " https://example.org" << false;
        // This parses as a URL with scheme http and path "foo", so the right scheme without a host
        // is not enough.
        QTest::newRow("no host") << "http:foo" << false;
    }
    void onlyHttpAndHttpsTextIsALink() {
        QFETCH(QString, text);
        QFETCH(bool, isLink);
        QCOMPARE(bool(CaptureRow::link(text)), isLink);
    }

    // The rows hold characters with a meaning inside a URL: "+", "&", "=", "#", outer spaces and
    // non-ASCII text. The expected query is the text itself, untrimmed.
    void searchURL_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("c++") << "c++";
        QTest::newRow("parameters") << "a&q=b#frag";
        QTest::newRow("spaces") << "  binary heap ";
        QTest::newRow("unicode") << "Straße 😀";
    }
    void searchURL() {
        QFETCH(QString, text);
        const QUrl url = CaptureRow::searchURL(text);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QVERIFY(url.fragment().isEmpty());
        // Unescaped, "a&q=b#frag" would give two q items and the fragment "frag". The empty
        // fragment and the single item rule that out.
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
        // QUrlQuery does not read "+" as a space, so a space written as "+" in the URL would come
        // back as "+" and fail here.
        QCOMPARE(query.queryItemValue("q", QUrl::FullyDecoded), text);
    }

    // idle / soft / lock × link / plain text × look-up / thought.
    void menuItemsFollowKindAndFocus_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        const QString del = "Delete…";
        for (const QString mode : {"idle", "soft", "lock"}) {
            // The web item stays in the menu during a session but is disabled, in soft mode as
            // well as in lock. The suffix is the one menuTexts() adds.
            const QString off = mode == "idle" ? "" : " (off)";
            QTest::addRow("%s lookup link", qPrintable(mode))
                << mode << "lookup"
                << "https://example.org"
                << QStringList{"Copy", "Open Link" + off, "Move to Parking Lot", "-", del};
            QTest::addRow("%s lookup text", qPrintable(mode))
                << mode << "lookup"
                << "heap" << QStringList{"Copy", "Search the Web" + off, "Move to Parking Lot", "-", del};
            // A thought gets no web item in any mode, even when its text is a link.
            QTest::addRow("%s thought link", qPrintable(mode))
                << mode << "thought"
                << "https://example.org" << QStringList{"Copy", "Move to Lookup Later", "-", del};
        }
        // A kind that is neither lookup nor thought gets the thought's menu.
        QTest::newRow("other kind") << "idle"
                                    << "idea"
                                    << "x" << QStringList{"Copy", "Move to Lookup Later", "-", del};
    }
    void menuItemsFollowKindAndFocus() {
        QFETCH(QString, mode);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        FocusEngine& engine = FocusEngine::shared();
        Resource* r = newResource("Book");
        QWidget study; // Lock needs a study window
        if (mode != "idle") {
            study.show();
            AppState::shared().open(r);
            engine.start(QStringLiteral("goal"), nullptr, r,
                         mode == "lock" ? FocusMode::lock : FocusMode::softShield);
            // Without a running session the "(off)" rows would be compared with the idle menu, so
            // the start is checked first.
            QVERIFY(AppState::shared().focusSession());
        }
        CaptureRow row(newCapture(text, kind), false);
        // The caller owns the menu. It is declared after the row, so it is destroyed before it.
        std::unique_ptr<QMenu> menu(row.buildMenu());
        QCOMPARE(menuTexts(menu.get()), items);
        if (mode != "idle") engine.end();
    }

    // Starting from "idea" shows that the move is no plain swap: the first goes to lookup, and the
    // second goes to thought, not back to "idea".
    void moveAndDone() {
        CaptureItem* c = newCapture("term", "idea");
        CaptureRow row(c, false);
        row.moveToOtherQueue();
        QCOMPARE(c->kindRaw(), QStringLiteral("lookup"));
        row.moveToOtherQueue();
        QCOMPARE(c->kindRaw(), QStringLiteral("thought"));
        row.doneBox()->click();
        QVERIFY(c->isDone());
        QVERIFY(row.textLabel()->font().strikeOut());
        // The click above went from the box to the model; this goes the other way, and the row
        // must follow a change made on the item.
        c->setIsDone(false);
        QVERIFY(!row.doneBox()->isChecked());
        QVERIFY(!row.textLabel()->font().strikeOut());
    }

    // The text is selected with the mouse as it is drawn, wrapped, with no change of size.
    void textSelectsWithTheMouse() {
        CaptureItem* c = newCapture("a parked thought long enough to wrap onto a second line of the row",
                                    "thought");
        CaptureRow row(c, true);
        // heightForWidth() gives -1 for a widget without such a height, hence the fallback of 60.
        row.resize(260, row.heightForWidth(260) > 0 ? row.heightForWidth(260) : 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QLabel* text = row.textLabel();
        const QSize before = text->size();
        const QImage drawn = text->grab().toImage();
        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(2, 4));
        QTest::mouseMove(text, QPoint(text->width() - 2, text->height() - 4));
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 2, text->height() - 4));
        QVERIFY(text->hasSelectedText());
        // Where the selection ends depends on the font and the wrapping, so just its first ten
        // characters are compared.
        QVERIFY(c->text().startsWith(text->selectedText().left(10)));
        // Clears the selection, since its highlight would make the second picture differ from the
        // first.
        text->setSelection(0, 0);
        QCOMPARE(text->size(), before);
        QCOMPARE(text->grab().toImage(), drawn);
    }

    void detailAndJump() {
        Resource* open = newResource("Open");
        Resource* other = newResource("Other");
        // Pages count from zero in an Anchor and from one in labels: page(2) reads "p.3".
        CaptureItem* mine = newCapture("a", "lookup", open, Anchor::page(2));
        mine->setContextLabel("Open · p.3");
        CaptureItem* theirs = newCapture("b", "lookup", other, Anchor::page(2));
        CaptureItem* none = newCapture("c", "lookup", open);
        QCOMPARE(CaptureRow::detailText(mine, false), QStringLiteral("p.3"));
        QCOMPARE(CaptureRow::detailText(mine, true), QStringLiteral("Open · p.3"));
        QCOMPARE(CaptureRow::detailText(none, false), QString());
        CaptureRow row(mine, false);
        CaptureRow inbox(none, true);
        // The rows are not shown, so isVisible() would be false throughout; isVisibleTo() tells
        // whether the child would appear with its row.
        QVERIFY(row.detailLabel()->isVisibleTo(&row));
        QVERIFY(!inbox.detailLabel()->isVisibleTo(&inbox));
        QVERIFY(!row.jumpButton()->isVisibleTo(&row)); // nothing open: the Library
        // The resource is opened after the row was built, so the row has to update its button by
        // itself.
        AppState::shared().open(open);
        QVERIFY(row.jumpButton()->isVisibleTo(&row));
        QCOMPARE(row.jumpButton()->toolTip(), QStringLiteral("Jump to p.3"));
        // One capture has an anchor but belongs to a resource that is not open; the other belongs
        // to the open one but has no anchor. A jump needs both.
        QVERIFY(!CaptureRow::canJump(theirs));
        QVERIFY(!CaptureRow::canJump(none));
        std::optional<Anchor> jumped;
        AppState::shared().bridge()->jump = [&jumped](const Anchor& a) { jumped = a; };
        row.jumpButton()->click();
        QCOMPARE(jumped, std::optional<Anchor>(Anchor::page(2)));
        // A deleted resource leaves the capture without a jump.
        mainContext()->remove(open);
        QVERIFY(!CaptureRow::canJump(mine));
    }

    void copyAndDelete() {
        CaptureItem* c = newCapture(QString(200, QLatin1Char('x')) + " end", "thought");
        CaptureRow row(c, false);
        row.copyText();
        QCOMPARE(QGuiApplication::clipboard()->text(), c->text());
        QString asked;
        setConfirmHandlerForTesting([&asked](const QString& title, const QString& message) {
            asked = title + "|" + message;
            return false;
        });
        row.askToDelete();
        // The title quotes the first 60 of the text's 204 characters, while the clipboard above
        // got them all.
        QCOMPARE(asked, "Delete “" + QString(60, QLatin1Char('x')) + "”?|This can’t be undone.");
        QVERIFY(!c->isDeleted());
        setConfirmHandlerForTesting([](const QString&, const QString&) { return true; });
        QPointer<CaptureItem> watch(c);
        row.askToDelete();
        // Deletion may destroy the item or just mark it, and the QPointer lets the check accept
        // both.
        QVERIFY(!watch || watch->isDeleted());
    }

    void openOrSearch() {
        FakeLinkOpener links;
        setLinkOpenerForTesting(&links);
        // The fake is a local, so the opener is reset by a guard that also runs when a failed
        // check returns early.
        auto restore = qScopeGuard([] { setLinkOpenerForTesting(nullptr); });
        const QList<QUrl>& opened = links.opened;
        CaptureRow linkRow(newCapture("https://example.org/x", "lookup"), false);
        linkRow.openOrSearch();
        CaptureRow textRow(newCapture("c++ & more", "lookup"), false);
        textRow.openOrSearch();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0], QUrl("https://example.org/x"));
        QCOMPARE(QUrlQuery(opened[1]).queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("c++ & more"));
    }
};

QUILLMERE_TEST_MAIN(TestCaptureRow)
#include "tst_capturerow.moc"
