#include "shell/AppDelegate.h"

#include "focus/FocusEngine.h"
#include "focus/QuickCapture.h"
#include "model/Store.h"
#include "platform/HotKey.h"

#include <QApplication>

void AppDelegate::applicationDidFinishLaunching() {
    FocusEngine& focus = FocusEngine::shared();
    focus.recoverOrphanedSessions();
    // No self-update framework: Quillmere is updated by the system's package manager.
    hotKey = registerHotKey(
        0x20 /* space */, HotKey::Alt,
        [] {
            QuickCapture& capture = QuickCapture::shared();
            if (capture.panel)
                capture.close();
            else
                capture.show();
        },
        this);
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
