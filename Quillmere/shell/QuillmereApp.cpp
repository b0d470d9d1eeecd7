/*
 * Builds the application's objects, wires their signals together and starts the launch work. Quit
 * requests from the menus, the tray and the process signals go to AppDelegate::requestQuit(),
 * whose quitGranted comes back to quit() to close the windows and end the event loop. A process
 * signal travels through a socket pair first, because Qt code must not run inside a signal
 * handler. The study window is made once and lives as long as this object, while Settings is made
 * on demand and destroyed on close.
 */
#include "shell/QuillmereApp.h"

#include "app/AppState.h"
#include "app/Icons.h"
#include "focus/FocusEngine.h"
#include "focus/Updater.h"
#include "library/SettingsView.h"
#include "platform/SingleInstance.h"
#include "shell/AppDelegate.h"
#include "shell/StudyCommands.h"
#include "shell/StudyWindow.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The notifier reads from index 0 and the handler writes to index 1. A negative index 0 means the
// pair does not exist yet.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed. The
// byte's value carries nothing; its arrival wakes the notifier.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}
} // namespace

void QuillmereApp::installSignalHandlers() {
    if (signalPipe[0] >= 0) return;
    // On failure no handler is installed, so the three signals keep the action they had, and the
    // constructor makes no notifier.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

QuillmereApp::QuillmereApp() {
    // The study window hides instead of closing, so without this, closing Settings while it is
    // hidden could end the application past the quit rule.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(appIcon());
    m_delegate = new AppDelegate(this);
    m_commands = new StudyCommands(this);
    m_window = new StudyWindow;
    m_commands->populate(m_window->menuBar());
    connect(m_commands, &StudyCommands::quitRequested, m_delegate, &AppDelegate::requestQuit);
    connect(m_delegate, &AppDelegate::quitGranted, this, &QuillmereApp::quit);
    connect(m_commands, &StudyCommands::preferencesRequested, this, &QuillmereApp::showSettings);
    connect(m_commands, &StudyCommands::aboutRequested, this, [this] {
        QMessageBox::about(m_window, QStringLiteral("About Quillmere"),
                           QStringLiteral("Quillmere %1\nA distraction-free study workspace.")
                               .arg(QApplication::applicationVersion()));
    });
    connect(m_commands, &StudyCommands::checkForUpdatesRequested, this,
            [] { Updater::shared().checkForUpdates(); });
    connect(&Updater::shared(), &Updater::checkRefused, this,
            [](const QString& error) { AppState::shared().showToast(error, QStringLiteral("lock.fill")); });
    connect(Updater::shared().nullBackend(), &NullUpdaterBackend::checked, this,
            [this](const QString& message) {
                QMessageBox::information(m_window, QStringLiteral("Check for Updates"), message);
            });
    connect(&AppState::shared(), &AppState::raiseWindowRequested, this, &QuillmereApp::showWindow);
    connect(&AppState::shared(), &AppState::settingsRequested, this, &QuillmereApp::showSettings);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(appIcon(), this);
        auto* menu = new QMenu;
        menu->addAction(QStringLiteral("Show Quillmere"), this, &QuillmereApp::showWindow);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Quit Quillmere"), this,
                        [this] { m_delegate->requestQuit(QuitSource::Tray); });
        m_tray->setContextMenu(menu);
        m_tray->setToolTip(QStringLiteral("Quillmere"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) showWindow();
        });
        m_tray->show();
    }

    installSignalHandlers();
    if (signalPipe[0] >= 0) {
        m_signals = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(m_signals, &QSocketNotifier::activated, this, [this] {
            char c;
            // Takes one byte per activation. A byte still waiting activates the notifier again, so
            // two signals make two quit requests.
            [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
            m_delegate->requestQuit(QuitSource::Signal);
        });
    }
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A session manager's request only saves: it neither consults the quit rule nor opens the
    // dialog.
    connect(gui, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { m_delegate->applicationWillTerminate(); });
    connect(gui, &QCoreApplication::aboutToQuit, m_delegate, &AppDelegate::applicationWillTerminate);

    m_window->show();
    // Comes after the connections above, so a checkRefused or raiseWindowRequested emitted during
    // launch already has its receiver.
    m_delegate->applicationDidFinishLaunching();
}

QuillmereApp::~QuillmereApp() {
    // Neither window has a parent, so both are deleted here. If Settings was already destroyed,
    // the QPointer is null and the delete does nothing.
    delete m_settings;
    delete m_window;
}

void QuillmereApp::showWindow() {
    m_window->show();
    // Clears only the minimized bit: a window both maximized and minimized comes back maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void QuillmereApp::quit() {
    // Must come before closeAllWindows(), or StudyWindow::closeEvent() would ignore the close and
    // merely hide the window.
    m_window->allowClose();
    if (m_tray) m_tray->hide();
    QApplication::closeAllWindows();
    // Not QApplication::quit(): it gives up when any window refuses to close.
    QCoreApplication::exit(0);
}

void QuillmereApp::showSettings() {
    // WA_DeleteOnClose destroys the window and the QPointer then turns null, so the next call
    // builds a new one.
    if (!m_settings) {
        m_settings = new SettingsView;
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        // The menu shortcuts act from Settings as from the study window, hidden or not.
        m_settings->addActions(m_commands->shortcutActions());
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void QuillmereApp::handleRequest(const QStringList&) {
    showWindow();
}

void QuillmereApp::acceptRequestsFrom(SingleInstance* instance) {
    connect(instance, &SingleInstance::requestReceived, this, &QuillmereApp::handleRequest);
}
