#pragma once

#include <QObject>
#include <QPointer>

class AppDelegate;
class StudyCommands;
class StudyWindow;
class QSystemTrayIcon;
class QSocketNotifier;
class QWidget;
class SingleInstance;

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
    // A granted quit: every window closes, the study window included, and the event loop ends.
    void quit();
    // A request handed on by a second launch.
    void handleRequest(const QStringList& arguments);
    // Later launches on the same data folder reach this application through instance.
    void acceptRequestsFrom(SingleInstance* instance);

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
