/*
 * Runs the launch work, decides whether a quit may go ahead, and makes the last save. A quit
 * request passes AppState's mayQuit() first and saveBeforeQuit() second, and quitGranted is
 * emitted only when both agree. A failed save leads to a dialog when someone can answer it. The
 * discard flag set from that answer is what exitCode() later weighs against changes still in the
 * context.
 */
#include "shell/AppDelegate.h"

#include "app/Shortcuts.h"
#include "focus/FocusEngine.h"
#include "focus/QuickCapture.h"
#include "focus/Updater.h"
#include "model/DataFolder.h"
#include "model/Store.h"
#include "platform/HotKey.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>

void AppDelegate::applicationDidFinishLaunching() {
    FocusEngine& focus = FocusEngine::shared();
    focus.recoverOrphanedSessions();
    // Files no record names, left by a process that ended between a file and its record; read from the
    // records here, the folders on a worker.
    if (ModelContext* context = mainContext())
        QThreadPool::globalInstance()->start(
            [named = namedDataFiles(context)] { removeOrphanedDataFiles(named); });
    Updater::shared().start();
    registerQuickCaptureKey();
}

void AppDelegate::registerQuickCaptureKey() {
    using namespace Shortcuts;
    auto toggle = [] { QuickCapture::shared().toggle(HotKey::lastPressTime()); };
    hotKey = registerHotKey(0x20 /* space */, HotKey::Alt, toggle, this);
    // Recorded before the result is known, so when both combinations are refused this first one
    // stays the recorded one.
    setQuickCaptureInUse(quickCapture);
    if (hotKey->isRegistered()) return;
    // The desktop holds Alt+Space (its window menu or launcher): the second combination instead.
    delete hotKey;
    hotKey = registerHotKey(0x20, HotKey::Control | HotKey::Alt, toggle, this);
    const QString refused = QStringLiteral("%1 is taken by another application").arg(text(quickCapture));
    if (hotKey->isRegistered()) {
        setQuickCaptureInUse(quickCaptureSecond);
        AppState::shared().showToast(
            refused + QStringLiteral(": Quick Capture is on %1").arg(text(quickCaptureSecond)),
            QStringLiteral("keyboard"));
        return;
    }
    // The two-argument arg() fills both places in one pass, so a percent sign in the first text is
    // not taken for a placeholder.
    AppState::shared().showToast(QStringLiteral("%1 and %2 are taken by other applications")
                                     .arg(text(quickCapture), text(quickCaptureSecond)),
                                 QStringLiteral("exclamationmark.triangle.fill"));
}

void AppDelegate::requestQuit(QuitSource source) {
    if (!AppState::shared().mayQuit(source)) return;
    if (!saveBeforeQuit(source)) return;
    Q_EMIT quitGranted();
}

// Returns whether the quit may proceed, not whether the save worked. With nothing unsaved the loop
// is never entered. Try Again goes back to the loop condition, which saves again: a failure, Try
// Again, then a success gives true without a second question.
bool AppDelegate::saveBeforeQuit(QuitSource source) {
    ModelContext* context = mainContext();
    if (!context) return true;
    // Only a learner at the keyboard can be asked; a quit by signal or logout ends with exitCode() 1.
    const bool canAsk =
        source == QuitSource::KeyPress || source == QuitSource::Menu || source == QuitSource::Tray;
    while (context->hasChanges() && !context->save()) {
        if (!canAsk) return true;
        switch (askAboutUnsavedChanges(saveFailureReason(context))) {
        case UnsavedChoice::TryAgain:
            continue;
        case UnsavedChoice::Quit:
            // The context may still report changes after this, so exitCode() needs the flag to
            // tell a chosen loss from a failed save.
            m_changesDiscarded = true;
            return true;
        case UnsavedChoice::KeepWorking:
            return false;
        }
    }
    return true;
}

AppDelegate::UnsavedChoice AppDelegate::askAboutUnsavedChanges(const QString& reason) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillmere"),
                    QStringLiteral("Your changes could not be saved: %1.").arg(reason), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // The reason is inserted text: as plain text, any markup characters in it are shown literally.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        QStringLiteral("Try again once the problem is solved, or quit and lose the changes made since the "
                       "last save."));
    QPushButton* again = box.addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit and Lose Changes"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(again);
    // Escape or closing the box counts as Cancel, so dismissing the question keeps the application
    // running.
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() == again) return UnsavedChoice::TryAgain;
    if (box.clickedButton() == quit) return UnsavedChoice::Quit;
    return UnsavedChoice::KeepWorking;
}

void AppDelegate::applicationWillTerminate() {
    if (ModelContext* context = mainContext()) context->save();
}

int AppDelegate::exitCode() const {
    ModelContext* context = mainContext();
    // The whole conjunction is the condition of the ?: operator. Changes left after a signal give
    // 1; the same changes after Quit and Lose Changes give 0, as does having no context.
    return context && context->hasChanges() && !m_changesDiscarded ? 1 : 0;
}
