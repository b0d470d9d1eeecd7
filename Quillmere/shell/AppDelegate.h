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
    // Alt+Space toggles the Quick Capture panel from any application.
    QPointer<HotKey> hotKey;
    // Launch finished: focus engine, launch recovery, and the global hot key.
    void applicationDidFinishLaunching();
    // The quit rule: a key press during Lock is refused; anything else quits after saving.
    void requestQuit(QuitSource source);
    // Saves the main context (errors ignored).
    void applicationWillTerminate();
};
