#pragma once

class QWidget;

// The study window: the active window when it is a visible main window, else the first visible main
// window; nullptr when none is shown.
QWidget* studyWindow();
// Brings the study window forward: shown when hidden, restored when minimised, raised and activated
// through the window manager as a pager would ask (source indication 2 with a fresh server time), which
// focus-stealing prevention does not refuse.
void reclaimFocus();
