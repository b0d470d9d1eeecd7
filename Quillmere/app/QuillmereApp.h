#pragma once

#include "AppState.h"

#include <QMainWindow>
#include <QPointer>

class RootView;
class StudyCommands;
class QSystemTrayIcon;
class QSocketNotifier;

// The study window "Quillmere": closing it hides it; the app keeps running.
class StudyWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1180;
    static constexpr int defaultHeight = 780;
    StudyWindow();
    RootView* root() const { return m_root; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RootView* m_root;
};

// Launch, the quit rule and termination: the work the desktop's application object does elsewhere.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Alt+Space toggles the Quick Capture panel from any application.
    QPointer<class HotKey> hotKey;
    // Launch finished: focus engine, launch recovery, and the global hot key.
    void applicationDidFinishLaunching();
    // The quit rule: a key press during Lock is refused; anything else quits after saving.
    void requestQuit(QuitSource source);
    // Saves the main context (errors ignored).
    void applicationWillTerminate();
};

// The application: the study window, the Settings window, the menus, the tray icon, and the signals
// that end the process.
class QuillmereApp : public QObject {
    Q_OBJECT
public:
    QuillmereApp();
    ~QuillmereApp() override;

    StudyWindow* window() const { return m_window; }
    AppDelegate* delegate() const { return m_delegate; }
    StudyCommands* commands() const { return m_commands; }
    void showWindow();
    void showSettings();
    // A request handed on by a second launch.
    void handleRequest(const QStringList& arguments);

    // SIGTERM, SIGINT and SIGHUP end the app through the quit rule (as a request that is no key press).
    static void installSignalHandlers();

private:
    AppDelegate* m_delegate;
    StudyCommands* m_commands;
    StudyWindow* m_window;
    QPointer<QWidget> m_settings;
    QSystemTrayIcon* m_tray = nullptr;
    QSocketNotifier* m_signals = nullptr;
};
