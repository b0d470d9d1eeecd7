#pragma once

#include "app/AppState.h"

#include <QObject>
#include <QPointer>

class HotKey;

// Launch, the quit rule and termination: the work the desktop's application object does elsewhere.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Alt+Space (or, when the desktop holds it, Ctrl+Alt+Space) toggles the Quick Capture panel from any
    // application.
    QPointer<HotKey> hotKey;
    // Launch finished: focus engine, launch recovery, and the global hot key.
    void applicationDidFinishLaunching();
    // The quit rule: a key press during Lock is refused; anything else quits after saving. When the
    // save fails, a quit from the keyboard, the menu or the tray asks whether to try again, quit and
    // lose the changes, or keep working; any other quit proceeds.
    void requestQuit(QuitSource source);
    // Saves the main context (errors ignored).
    void applicationWillTerminate();
    // What the process should exit with: 1 while changes remain unsaved that the learner did not choose
    // to lose (a quit by signal or logout on a full disk), else 0.
    int exitCode() const;

    enum class UnsavedChoice { TryAgain, Quit, KeepWorking };

Q_SIGNALS:
    // A quit request passed the quit rule and the save; the application closes its windows and ends its
    // event loop.
    void quitGranted();

private:
    void registerQuickCaptureKey();
    bool saveBeforeQuit(QuitSource source);
    UnsavedChoice askAboutUnsavedChanges(const QString& reason);
    bool m_changesDiscarded = false;
};
