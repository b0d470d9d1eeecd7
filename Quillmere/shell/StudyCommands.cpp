#include "shell/StudyCommands.h"

#include "app/Preferences.h"
#include "focus/FocusEngine.h"
#include "focus/QuickCapture.h"
#include "library/AddResources.h"
#include "notes/Export.h"

#include <QEvent>
#include <QMenuBar>

namespace {
// During Lock a command that opens a window of its own is refused with the toast Quit gives: such a window
// would either open behind the kiosk and take the keyboard, or over it and break it. (Add PDF… and Add
// YouTube or Web URL… refuse with the Library's toast, Check for Updates… through its veto; sheets of the
// study window and Quick Capture show over the kiosk.)
bool refusedDuringLock() {
    if (!FocusEngine::shared().isLocked()) return false;
    AppState::shared().showToast(QStringLiteral("Hold End Focus for 3 seconds to leave Lock"),
                                 QStringLiteral("lock.fill"));
    return true;
}
} // namespace

bool QuitAction::event(QEvent* event) {
    // A shortcut event means the key press triggered the action.
    if (event->type() == QEvent::Shortcut) {
        Q_EMIT quitRequested(QuitSource::KeyPress);
        return true;
    }
    return QAction::event(event);
}

StudyCommands::StudyCommands(QObject* parent) : QObject(parent) {
    m_quit = new QuitAction(QStringLiteral("Quit Quillmere"), this);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QuitAction::quitRequested, this, &StudyCommands::quitRequested);
    connect(m_quit, &QAction::triggered, this, [this] { Q_EMIT quitRequested(QuitSource::Menu); });
}

QAction* StudyCommands::make(const QString& title, const QKeySequence& shortcut, std::function<void()> run) {
    auto* a = new QAction(title, this);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::ApplicationShortcut);
    connect(a, &QAction::triggered, this, [run] { run(); });
    m_actions.append(a);
    return a;
}

QAction* StudyCommands::action(const QString& title) const {
    if (title == m_quit->text()) return m_quit;
    for (QAction* a : m_actions) {
        if (a->text() == title) return a;
    }
    return nullptr;
}

void StudyCommands::addYouTubeOrWebURL() {
    AppState& app = AppState::shared();
    if (FocusEngine::shared().isLocked()) {
        app.showToast(QStringLiteral("The Library is hidden during Lock"), QStringLiteral("lock.fill"));
        return;
    }
    app.backToLibrary();
    app.setShowAddURL(true);
}

void StudyCommands::exportMarkdownCommand() {
    if (Resource* r = AppState::shared().openResource()) exportMarkdown(r);
}

void StudyCommands::toggleStudyPanel() {
    if (!AppState::shared().openResource()) return;
    Preferences::shared().setStudyPanelOpen(!Preferences::shared().studyPanelOpen());
}

void StudyCommands::snipIntoNotes() {
    if (AppState::shared().openResource()) AppState::shared().startSnip();
}

void StudyCommands::startOrEndFocus() {
    AppState& app = AppState::shared();
    FocusEngine& focus = FocusEngine::shared();
    if (focus.isLocked()) {
        app.showToast(QStringLiteral("Hold End Focus for 3 seconds to leave Lock"),
                      QStringLiteral("lock.fill"));
        return;
    }
    if (focus.session()) {
        focus.end();
        return;
    }
    if (app.openResource()) app.setShowFocusPopover(true);
}

void StudyCommands::populate(QMenuBar* bar) {
    AppState& app = AppState::shared();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(make(QStringLiteral("Add PDF…"), QKeySequence(Qt::CTRL | Qt::Key_O), [] { addPDFs(); }));
    file->addAction(make(QStringLiteral("Add YouTube or Web URL…"), QKeySequence(Qt::CTRL | Qt::Key_N),
                         [] { addYouTubeOrWebURL(); }));
    file->addSeparator();
    file->addAction(make(QStringLiteral("Export Markdown…"), QKeySequence(Qt::CTRL | Qt::Key_E),
                         [] { exportMarkdownCommand(); }));
    file->addSeparator();
    QAction* prefs = make(QStringLiteral("Preferences…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        if (!refusedDuringLock()) Q_EMIT preferencesRequested();
    });
    prefs->setMenuRole(QAction::PreferencesRole);
    file->addAction(prefs);
    file->addSeparator();
    file->addAction(m_quit);

    QMenu* study = bar->addMenu(QStringLiteral("&Study"));
    study->addAction(make(QStringLiteral("Toggle Study Panel"), QKeySequence(Qt::CTRL | Qt::Key_Backslash),
                          [] { toggleStudyPanel(); }));
    study->addAction(make(QStringLiteral("Insert Page / Timestamp Anchor"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [&app] { app.insertAnchor(); }));
    study->addAction(make(QStringLiteral("Snip into Notes"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                          [] { snipIntoNotes(); }));
    study->addAction(make(QStringLiteral("Translate Selection"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T),
                          [&app] { app.translateSelection(); }));
    study->addSeparator();
    study->addAction(make(QStringLiteral("Start / End Focus"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                          [] { startOrEndFocus(); }));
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
