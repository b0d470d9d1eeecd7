/*
 * Builds the menus and holds the code behind their commands. populate() makes the actions other
 * than Quit through make(), which records them in the list that action() and shortcutActions()
 * search, so until it has run both know only Quit. The static commands act directly on the shared
 * objects, while preferences, About, the update check and quitting leave as signals for the owner
 * to act on. Lock is tested when a command runs, not by disabling its menu item.
 */
#include "shell/StudyCommands.h"

#include "app/Preferences.h"
#include "app/Shortcuts.h"
#include "focus/FocusEngine.h"
#include "focus/QuickCapture.h"
#include "library/AddResources.h"
#include "library/LibraryView.h"
#include "notes/Export.h"
#include "shell/QuitAction.h"

#include <QApplication>
#include <QMenuBar>

namespace {
// During Lock a command that opens a window of its own is refused with the toast Quit gives: such a window
// would either open behind the kiosk and take the keyboard, or over it and break it. (Add PDF… and Add
// YouTube or Web URL… refuse with the Library's toast, Check for Updates… through its veto; sheets of the
// study window and Quick Capture show over the kiosk.)
bool refusedDuringLock() {
    // The test also shows the toast, so a caller that gets true has nothing left to do but stop.
    if (!FocusEngine::shared().isLocked()) return false;
    AppState::shared().showToast(QStringLiteral("Hold End Focus for 3 seconds to leave Lock"),
                                 QStringLiteral("lock.fill"));
    return true;
}
} // namespace

StudyCommands::StudyCommands(QObject* parent) : QObject(parent) {
    m_quit = new QuitAction(QStringLiteral("Quit Quillmere"), this);
    m_quit->setShortcut(Shortcuts::quit);
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QuitAction::quitRequested, this, &StudyCommands::quitRequested);
    // QuitAction::event() consumes the shortcut event, so triggered does not fire for the key
    // press. One press therefore makes one request, marked KeyPress, and choosing the item makes
    // one marked Menu.
    connect(m_quit, &QAction::triggered, this, [this] { Q_EMIT quitRequested(QuitSource::Menu); });
}

// The new action belongs to this object and starts with an application-wide shortcut; a caller
// that wants a narrower context changes it on the returned action, as populate() does for Paste.
QAction* StudyCommands::make(const QString& title, const QKeySequence& shortcut, std::function<void()> run) {
    auto* a = new QAction(title, this);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::ApplicationShortcut);
    connect(a, &QAction::triggered, this, [run] { run(); });
    m_actions.append(a);
    return a;
}

// Matches the exact title, including the "…" character, and returns null when nothing matches.
// Quit is compared separately because it is not in m_actions.
QAction* StudyCommands::action(const QString& title) const {
    if (title == m_quit->text()) return m_quit;
    for (QAction* a : m_actions) {
        if (a->text() == title) return a;
    }
    return nullptr;
}

QList<QAction*> StudyCommands::shortcutActions() const {
    QList<QAction*> out;
    for (QAction* a : m_actions) {
        // Leaves out actions without a key, such as Quick Capture, and Paste, whose context is
        // WindowShortcut.
        if (!a->shortcut().isEmpty() && a->shortcutContext() == Qt::ApplicationShortcut) out.append(a);
    }
    out.append(m_quit);
    return out;
}

void StudyCommands::addYouTubeOrWebURL() {
    AppState& app = AppState::shared();
    if (FocusEngine::shared().isLocked()) {
        app.showToast(QStringLiteral("The Library is hidden during Lock"), QStringLiteral("lock.fill"));
        return;
    }
    // The order matters: going back from an open resource makes RootView replace its LibraryView,
    // and the Add URL request has to reach the new one.
    app.backToLibrary();
    app.setShowAddURL(true);
}

void StudyCommands::exportMarkdownCommand() {
    if (Resource* r = AppState::shared().openResource()) exportMarkdown(r);
}

void StudyCommands::toggleStudyPanel() {
    // With no resource open the stored preference stays as it is, so a key press in the Library
    // does not change how the next resource opens.
    if (!AppState::shared().openResource()) return;
    Preferences::shared().setStudyPanelOpen(!Preferences::shared().studyPanelOpen());
}

void StudyCommands::snipIntoNotes() {
    if (AppState::shared().openResource()) AppState::shared().startSnip();
}

void StudyCommands::startOrEndFocus() {
    AppState& app = AppState::shared();
    FocusEngine& focus = FocusEngine::shared();
    // Lock is tested before the session, since the branch below would otherwise end a locked
    // session with a single key press.
    if (focus.isLocked()) {
        app.showToast(QStringLiteral("Hold End Focus for 3 seconds to leave Lock"),
                      QStringLiteral("lock.fill"));
        return;
    }
    if (focus.session()) {
        focus.end();
        return;
    }
    // With neither a session nor an open resource the command does nothing.
    if (app.openResource()) app.setShowFocusPopover(true);
}

void StudyCommands::paste() {
    // Text fields take Ctrl+V before any shortcut; chosen from the menu, the item pastes into them too.
    QWidget* focus = QApplication::focusWidget();
    // Asks the meta-object for a paste() slot instead of testing for widget classes, so QLineEdit,
    // QTextEdit and other widgets that declare one are handled alike.
    if (focus && focus->metaObject()->indexOfMethod("paste()") >= 0) {
        QMetaObject::invokeMethod(focus, "paste");
        return;
    }
    QWidget* window = QApplication::activeWindow();
    // There is no active window while another application has the focus, and then nothing is
    // pasted.
    if (!window) return;
    for (LibraryView* library : window->findChildren<LibraryView*>())
        library->paste();
}

void StudyCommands::populate(QMenuBar* bar) {
    // The lambdas below capture this reference and run long after populate() returns. That works
    // because it refers to the shared AppState, not to a local object.
    AppState& app = AppState::shared();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(make(QStringLiteral("Add PDF…"), Shortcuts::addPDF, [] { addPDFs(); }));
    file->addAction(
        make(QStringLiteral("Add YouTube or Web URL…"), Shortcuts::addURL, [] { addYouTubeOrWebURL(); }));
    file->addSeparator();
    file->addAction(
        make(QStringLiteral("Export Markdown…"), Shortcuts::exportMarkdown, [] { exportMarkdownCommand(); }));
    file->addSeparator();
    QAction* prefs = make(QStringLiteral("Preferences…"), Shortcuts::preferences, [this] {
        // The signal is emitted only outside Lock, so its receiver need not test for Lock itself.
        if (!refusedDuringLock()) Q_EMIT preferencesRequested();
    });
    prefs->setMenuRole(QAction::PreferencesRole);
    file->addAction(prefs);
    file->addSeparator();
    file->addAction(m_quit);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    QAction* paste = make(QStringLiteral("Paste"), QKeySequence::Paste, [] { StudyCommands::paste(); });
    // In the study window only: Settings' fields paste for themselves.
    paste->setShortcutContext(Qt::WindowShortcut);
    edit->addAction(paste);

    QMenu* study = bar->addMenu(QStringLiteral("&Study"));
    study->addAction(
        make(QStringLiteral("Toggle Study Panel"), Shortcuts::toggleStudyPanel, [] { toggleStudyPanel(); }));
    study->addAction(make(QStringLiteral("Insert Page / Timestamp Anchor"), Shortcuts::insertAnchor,
                          [&app] { app.insertAnchor(); }));
    study->addAction(
        make(QStringLiteral("Snip into Notes"), Shortcuts::snipIntoNotes, [] { snipIntoNotes(); }));
    study->addAction(make(QStringLiteral("Translate Selection"), Shortcuts::translateSelection,
                          [&app] { app.translateSelection(); }));
    study->addSeparator();
    study->addAction(
        make(QStringLiteral("Start / End Focus"), Shortcuts::startOrEndFocus, [] { startOrEndFocus(); }));
    study->addAction(make(QStringLiteral("Quick Capture"), QKeySequence(), [] { showQuickCapture(); }));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    QAction* about = make(QStringLiteral("About Quillmere"), QKeySequence(), [this] {
        if (!refusedDuringLock()) Q_EMIT aboutRequested();
    });
    about->setMenuRole(QAction::AboutRole);
    help->addAction(about);
    help->addAction(make(QStringLiteral("Check for Updates…"), QKeySequence(),
                         [this] { Q_EMIT checkForUpdatesRequested(); }));
}
