#pragma once

#include <QKeyCombination>
#include <QString>

// The application's keyboard shortcuts, in one place so the menus, the tool tips, the help texts and the
// Settings rows show the keys that act. The other platform's Command and Option become Ctrl and Alt,
// except where a stock GNOME, KDE Plasma, Xfce, Cinnamon or openbox binds the result by default (the
// desktop takes it before any application sees it): those commands use a combination none of them
// binds that is no text-editing key either.
namespace Shortcuts {

inline constexpr QKeyCombination addPDF = Qt::CTRL | Qt::Key_O;
inline constexpr QKeyCombination addURL = Qt::CTRL | Qt::Key_N;
inline constexpr QKeyCombination exportMarkdown = Qt::CTRL | Qt::Key_E;
inline constexpr QKeyCombination preferences = Qt::CTRL | Qt::Key_Comma;
inline constexpr QKeyCombination quit = Qt::CTRL | Qt::Key_Q;
inline constexpr QKeyCombination toggleStudyPanel = Qt::CTRL | Qt::Key_Backslash;
inline constexpr QKeyCombination insertAnchor = Qt::CTRL | Qt::SHIFT | Qt::Key_T;
inline constexpr QKeyCombination snipIntoNotes = Qt::CTRL | Qt::SHIFT | Qt::Key_S;
inline constexpr QKeyCombination startOrEndFocus = Qt::CTRL | Qt::SHIFT | Qt::Key_F;
inline constexpr QKeyCombination backToLibrary = Qt::CTRL | Qt::Key_BracketLeft;
// Ctrl+Alt+T opens a terminal (Xfce, Cinnamon, KDE Plasma, Ubuntu's GNOME).
inline constexpr QKeyCombination translateSelection = Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_T;
// Ctrl+Alt+L locks the screen (Xfce, KDE Plasma, Cinnamon).
inline constexpr QKeyCombination lookupLater = Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_L;
// Ctrl+Alt+1, 2, 3 for the highlight categories in order (index 0, 1, 2) (the desktops bind only the keypad's
// digits).
QKeyCombination highlight(int index);
// Ctrl+Alt+Left and Right switch workspace (GNOME, Xfce, Cinnamon, openbox).
inline constexpr QKeyCombination videoBack = Qt::CTRL | Qt::ALT | Qt::Key_Comma;
inline constexpr QKeyCombination videoPlayPause = Qt::CTRL | Qt::ALT | Qt::Key_P;
inline constexpr QKeyCombination videoForward = Qt::CTRL | Qt::ALT | Qt::Key_Period;

// The global Quick Capture key: Alt+Space first; every stock desktop binds that to its window menu or
// launcher, so when its grab is refused the fixed second combination Ctrl+Alt+Space, which none binds.
inline constexpr QKeyCombination quickCapture = Qt::ALT | Qt::Key_Space;
inline constexpr QKeyCombination quickCaptureSecond = Qt::CTRL | Qt::ALT | Qt::Key_Space;
// The global key that was registered (Alt+Space until launch says otherwise).
QKeyCombination quickCaptureInUse();
void setQuickCaptureInUse(QKeyCombination keys);

// As Qt prints it for the learner: "Ctrl+Shift+F".
QString text(QKeyCombination keys);

} // namespace Shortcuts
