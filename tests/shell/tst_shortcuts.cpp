// labels: web gui
// Every key the running app binds, gathered from its windows with a PDF, a web page and a video open,
// against what the stock Linux desktops bind by default (they take those keys before any application
// sees them) and against the notes editor's text-editing keys.
#include "app/AppState.h"
#include "app/Shortcuts.h"
#include "library/GeneralSettings.h"
#include "model/Models.h"
#include "model/Store.h"
#include "shell/QuillmereApp.h"
#include "shell/RootView.h"
#include "shell/StudyCommands.h"
#include "shell/StudyWindow.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QMenuBar>
#include <QShortcut>
#include <QtTest>

namespace {

// Default key bindings without the Super (Windows) key, which the app never uses: GNOME 43 (mutter,
// gnome-shell and gnome-settings-daemon schemas, plus Ubuntu's Ctrl+Alt+T), KDE Plasma 5.27 (KWin,
// KRunner, ksmserver, Klipper, Konsole, plasmashell), Xfce 4.18 (xfce4-keyboard-shortcuts.xml), Cinnamon
// 5.6 (its keybinding schemas) and openbox (its stock rc.xml). The X server's own Ctrl+Alt+F1…F12 and
// Ctrl+Alt+Backspace are everyone's.
const QList<std::pair<const char*, QStringList>> desktopBindings = {
    {"X server",
     {"Ctrl+Alt+F1", "Ctrl+Alt+F2", "Ctrl+Alt+F3", "Ctrl+Alt+F4", "Ctrl+Alt+F5", "Ctrl+Alt+F6", "Ctrl+Alt+F7",
      "Ctrl+Alt+F8", "Ctrl+Alt+F9", "Ctrl+Alt+F10", "Ctrl+Alt+F11", "Ctrl+Alt+F12", "Ctrl+Alt+Backspace"}},
    {"GNOME 43",
     {"Alt+Space",
      "Alt+Tab",
      "Alt+Shift+Tab",
      "Alt+`",
      "Alt+Shift+`",
      "Alt+Esc",
      "Alt+Shift+Esc",
      "Alt+F2",
      "Alt+F4",
      "Alt+F5",
      "Alt+F6",
      "Alt+Shift+F6",
      "Alt+F7",
      "Alt+F8",
      "Alt+F10",
      "Ctrl+Alt+Up",
      "Ctrl+Alt+Down",
      "Ctrl+Alt+Left",
      "Ctrl+Alt+Right",
      "Ctrl+Alt+Shift+Up",
      "Ctrl+Alt+Shift+Down",
      "Ctrl+Alt+Shift+Left",
      "Ctrl+Alt+Shift+Right",
      "Ctrl+Alt+Tab",
      "Ctrl+Alt+Shift+Tab",
      "Ctrl+Alt+Esc",
      "Ctrl+Alt+Shift+Esc",
      "Ctrl+Alt+Del",
      "Ctrl+Alt+Shift+R",
      "Ctrl+Alt+T",
      "Print",
      "Alt+Print",
      "Shift+Print"}},
    {"KDE Plasma 5.27",
     {"Alt+Space",
      "Alt+F1",
      "Alt+F2",
      "Alt+F3",
      "Alt+F4",
      "Alt+Tab",
      "Alt+Shift+Tab",
      "Alt+`",
      "Alt+~",
      "Alt+Shift+F12",
      "Ctrl+F1",
      "Ctrl+F2",
      "Ctrl+F3",
      "Ctrl+F4",
      "Ctrl+F7",
      "Ctrl+F8",
      "Ctrl+F9",
      "Ctrl+F10",
      "Ctrl+F12",
      "Ctrl+Esc",
      "Ctrl+Alt+Esc",
      "Ctrl+Alt+L",
      "Ctrl+Alt+T",
      "Ctrl+Alt+Del",
      "Ctrl+Alt+Shift+Del",
      "Ctrl+Alt+Shift+PgUp",
      "Ctrl+Alt+Shift+PgDown",
      "Ctrl+Alt+R",
      "Ctrl+Alt+X",
      "Print",
      "Shift+Print"}},
    {"Xfce 4.18",
     {"Alt+Space",
      "Alt+F1",
      "Alt+F2",
      "Alt+F3",
      "Alt+F4",
      "Alt+F6",
      "Alt+F7",
      "Alt+F8",
      "Alt+F9",
      "Alt+F10",
      "Alt+F11",
      "Alt+F12",
      "Alt+Tab",
      "Alt+Shift+Tab",
      "Alt+Ins",
      "Alt+Del",
      "Alt+Shift+PgUp",
      "Alt+Shift+PgDown",
      "Ctrl+Alt+Up",
      "Ctrl+Alt+Down",
      "Ctrl+Alt+Left",
      "Ctrl+Alt+Right",
      "Ctrl+Alt+Shift+Left",
      "Ctrl+Alt+Shift+Right",
      "Ctrl+Alt+Shift+Up",
      "Ctrl+Alt+Home",
      "Ctrl+Alt+End",
      "Ctrl+Alt+D",
      "Ctrl+Alt+F",
      "Ctrl+Alt+L",
      "Ctrl+Alt+T",
      "Ctrl+Alt+Del",
      "Ctrl+Alt+Esc",
      "Ctrl+Esc",
      "Ctrl+Shift+Esc",
      "Ctrl+F1",
      "Ctrl+F2",
      "Ctrl+F3",
      "Ctrl+F4",
      "Ctrl+F5",
      "Ctrl+F6",
      "Ctrl+F7",
      "Ctrl+F8",
      "Ctrl+F9",
      "Ctrl+F10",
      "Ctrl+F11",
      "Ctrl+F12",
      "Print",
      "Alt+Print",
      "Shift+Print"}},
    {"Cinnamon 5.6",
     {"Alt+Space",
      "Alt+F1",
      "Alt+F2",
      "Alt+F4",
      "Alt+F5",
      "Alt+F7",
      "Alt+F8",
      "Alt+F10",
      "Alt+Tab",
      "Alt+Shift+Tab",
      "Alt+`",
      "Alt+Shift+`",
      "Ctrl+Alt+Up",
      "Ctrl+Alt+Down",
      "Ctrl+Alt+Left",
      "Ctrl+Alt+Right",
      "Ctrl+Alt+Shift+Up",
      "Ctrl+Alt+Shift+Down",
      "Ctrl+Alt+Shift+Left",
      "Ctrl+Alt+Shift+Right",
      "Ctrl+Alt+Tab",
      "Ctrl+Alt+Shift+Tab",
      "Ctrl+Alt+Del",
      "Ctrl+Alt+End",
      "Ctrl+Alt+Esc",
      "Ctrl+Alt+L",
      "Ctrl+Alt+T",
      "Ctrl+Alt+Shift+R",
      "Ctrl+Alt+Print",
      "Ctrl+Print",
      "Ctrl+Shift+Print",
      "Print",
      "Alt+Print",
      "Shift+Print"}},
    {"openbox",
     {"Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+Up", "Ctrl+Alt+Down", "Shift+Alt+Left", "Shift+Alt+Right",
      "Shift+Alt+Up", "Shift+Alt+Down", "Alt+F4", "Alt+Esc", "Alt+Space", "Alt+Print", "Alt+Tab",
      "Alt+Shift+Tab", "Ctrl+Alt+Tab", "Print"}},
};

// What a QPlainTextEdit does with a key (moving, selecting, deleting, undoing): an app shortcut there
// would take it from the notes editor. Copy, cut and paste mean the same in the app.
QStringList editingKeys() {
    QStringList keys;
    const QStringList moves{"Left", "Right", "Up", "Down", "Home", "End", "PgUp", "PgDown"};
    // Spelled just as portable() prints them ("PgUp", "Del", Ctrl before Shift), because the test
    // looks these strings up in the map without normalising them. Four prefixes over eight keys
    // give 32 entries: the empty prefix gives "Left", the last gives "Ctrl+Shift+Left".
    for (const char* mods : {"", "Shift+", "Ctrl+", "Ctrl+Shift+"})
        for (const QString& m : moves)
            keys << QLatin1String(mods) + m;
    keys << "Ctrl+A"
         << "Ctrl+Z"
         << "Ctrl+Shift+Z"
         << "Ctrl+Y"
         << "Ctrl+Backspace"
         << "Ctrl+Del"
         << "Backspace"
         << "Del"
         << "Shift+Del"
         << "Shift+Ins"
         << "Ctrl+Ins"
         << "Tab"
         << "Shift+Tab"
         << "Return"
         << "Shift+Return";
    return keys;
}

// The one spelling in which keys are compared. Portable text does not vary with the user's
// language, and Qt prints modifiers in a fixed order, so equal sequences give equal strings. An
// empty sequence gives an empty string.
QString portable(const QKeySequence& keys) {
    return keys.toString(QKeySequence::PortableText);
}

} // namespace

// A single test fills m_bound in stages and checks it once it is complete. A key found on several
// screens gets one entry in its list for each find; the lists serve only the failure messages,
// while the checks ask whether a key is present.
class TestShortcuts : public QObject {
    Q_OBJECT

    // "keys" → where the running app binds them.
    QMap<QString, QStringList> m_bound;

    // Searches all descendants of root as they exist at the moment of the call, so a viewer's keys
    // are found only while that viewer is open.
    void collect(QObject* root, const QString& where) {
        for (QShortcut* s : root->findChildren<QShortcut*>())
            m_bound[portable(s->key())] << where;
        // An action can carry several shortcuts, and each is filed under its own key. One without
        // shortcuts adds nothing here.
        for (QAction* a : root->findChildren<QAction*>())
            for (const QKeySequence& k : a->shortcuts())
                m_bound[portable(k)] << where + QStringLiteral(": ") + a->text();
    }

private Q_SLOTS:
    // Qt Test runs this once before the test functions and skips them if it fails, so a missing
    // store is reported with the container's own error.
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        mainContext()->setAutosaveEnabled(false);
    }

    // Gathers first and checks afterwards, in both directions: no bound key may belong to a
    // desktop or to the text editor, and each key that Settings shows must be one that is bound. A
    // failed check returns from the function, so a run reports only the first clash.
    void noShortcutIsTakenByAStockDesktop() {
        QuillmereApp quillmere;
        StudyWindow* window = quillmere.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // A command without a shortcut lands under the empty string here, which is removed before
        // the checks.
        for (QAction* a : quillmere.commands()->shortcutActions())
            m_bound[portable(a->shortcut())] << QStringLiteral("menu: ") + a->text();
        // Taken before anything is opened, so these are the keys of the library screen alone. Keys
        // that live on the window itself turn up again under each resource kind below.
        collect(window, QStringLiteral("Library"));
        auto* web = new Resource(QStringLiteral("An article"), ResourceKind::web);
        // A loopback URL keeps the article off the network. The test needs the web viewer and its
        // shortcuts, and asserts nothing about the page's content.
        web->setUrlString(QStringLiteral("http://127.0.0.1:9/article"));
        auto* video = new Resource(QStringLiteral("A lecture"), ResourceKind::youtube);
        video->setUrlString(QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa"));
        QVERIFY(mainContext()->insert(web));
        QVERIFY(mainContext()->insert(video));
        const QList<Resource*> resources{
            PdfFixtures::importPdf(PdfFixtures::writeNumberedPdf(QStringLiteral("keys.pdf"), 2)), web, video};
        // One resource of each kind, opened in turn in the same window. QTRY_VERIFY keeps the
        // event loop running while it waits, so a workspace that is built after open() returns is
        // still caught.
        for (Resource* r : resources) {
            AppState::shared().open(r);
            QTRY_VERIFY(window->root()->workspace());
            collect(window, r->kindRaw());
            AppState::shared().backToLibrary();
            // Wait for the old workspace to go: otherwise the next round's check for a workspace
            // could pass on this one, and its keys would be gathered under the wrong kind.
            QTRY_VERIFY(!window->root()->workspace());
        }
        // A global key, added by hand instead of relying on the search for QShortcut and QAction
        // objects. The first choice, quickCapture, stays out of the map and is allowed for
        // separately in the Settings check.
        m_bound[portable(Shortcuts::quickCaptureSecond)] << QStringLiteral("global Quick Capture");
        // Commands and shortcuts with no key were all filed under the empty string, which is no
        // binding.
        m_bound.remove(QString());

        // The video keys were among those gathered: the viewers were really built.
        QVERIFY2(m_bound.contains(portable(Shortcuts::videoBack)), qPrintable(m_bound.keys().join(' ')));
        for (const auto& [desktop, keys] : desktopBindings) {
            for (const QString& k : keys) {
                // The table is written for reading, so each entry is parsed and printed again
                // before the lookup. openbox's "Shift+Alt+Left", for example, becomes
                // "Alt+Shift+Left", the form in which the map would hold it.
                const QString normal = portable(QKeySequence::fromString(k, QKeySequence::PortableText));
                // A key that several desktops bind is reported for the first of them in table
                // order, together with every place in the app that uses it.
                QVERIFY2(!m_bound.contains(normal),
                         qPrintable(QStringLiteral("%1 binds %2, which the app uses for %3")
                                        .arg(desktop, normal, m_bound.value(normal).join(", "))));
            }
        }
        for (const QString& k : editingKeys())
            QVERIFY2(
                !m_bound.contains(k),
                qPrintable(k + QStringLiteral(" edits notes; the app uses it for ") + m_bound.value(k).join(", ")));
        // Meta is Qt's name for the Super key. The desktop table leaves out Super bindings on the
        // ground that the app has none, and this check keeps that ground true: a Meta shortcut
        // would otherwise pass the table unnoticed.
        for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it)
            QVERIFY2(!it.key().contains(QStringLiteral("Meta")), qPrintable(it.key()));

        // Settings lists the keys that act.
        const QList<std::pair<QString, QString>> rows = GeneralSettings::shortcutRows();
        for (const auto& [label, keys] : rows) {
            // Such a row holds several keys with separators between them, which cannot be parsed
            // as one key sequence.
            if (keys.contains(QStringLiteral(" · "))) continue; // the three highlight keys in one row
            // The rows hold text meant for display, hence NativeText for reading them; the result
            // is turned into the portable form that the map uses.
            const QString normal = portable(QKeySequence::fromString(keys, QKeySequence::NativeText));
            // The Quick Capture row shows whichever key was obtained at launch. The second choice
            // is in the map; the first is not, so it has to be accepted by name.
            QVERIFY2(m_bound.contains(normal) || normal == portable(Shortcuts::quickCapture),
                     qPrintable(label + QStringLiteral(": ") + keys));
        }
    }
};

QUILLMERE_TEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
