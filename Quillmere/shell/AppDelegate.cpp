/*
 * Carries out launch and quitting. Launch recovers orphaned sessions, starts the updater and
 * registers the hot key; a quit request that passes the quit rule saves the main context and then
 * asks the event loop to end.
 */
#include "shell/AppDelegate.h"

#include "focus/FocusEngine.h"
#include "focus/QuickCapture.h"
#include "focus/Updater.h"
#include "model/Store.h"
#include "platform/HotKey.h"

#include <QApplication>

void AppDelegate::applicationDidFinishLaunching() {
    FocusEngine& focus = FocusEngine::shared();
    focus.recoverOrphanedSessions();
    Updater::shared().start();
    hotKey = new HotKey(
        0x20 /* space */, HotKey::Alt, [] { QuickCapture::shared().toggle(HotKey::lastPressTime()); }, this);
    // The object stays in place when registration fails; launch goes on and a toast tells the
    // user.
    if (!hotKey->isRegistered())
        AppState::shared().showToast(QStringLiteral("Alt+Space is taken by another application"),
                                     QStringLiteral("exclamationmark.triangle.fill"));
}

void AppDelegate::requestQuit(QuitSource source) {
    if (!AppState::shared().mayQuit(source)) return;
    applicationWillTerminate();
    QApplication::quit();
}

void AppDelegate::applicationWillTerminate() {
    if (ModelContext* context = mainContext()) context->save();
}
