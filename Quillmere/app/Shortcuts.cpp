/*
 * Keeps the global capture key in use, which starts as quickCapture.
 */
#include "app/Shortcuts.h"

#include <QKeySequence>

namespace Shortcuts {
namespace {
QKeyCombination globalKey = quickCapture;
}

// Digit key codes are consecutive, so index 2 gives Ctrl+Alt+3.
QKeyCombination highlight(int index) {
    return Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + index);
}

QKeyCombination quickCaptureInUse() {
    return globalKey;
}

void setQuickCaptureInUse(QKeyCombination keys) {
    globalKey = keys;
}

QString text(QKeyCombination keys) {
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

} // namespace Shortcuts
