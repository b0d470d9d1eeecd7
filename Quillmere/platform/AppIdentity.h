#pragma once

#include <QSet>
#include <QString>

// The application behind one top-level window, as the desktop reports it.
struct AppIdentity {
    enum class WindowType { None, Normal, Dialog, Utility, Dock, Desktop, Notification, Other };

    quint32 window = 0; // the X window; 0 for "no window" (_NET_ACTIVE_WINDOW is None)
    QString desktopId;  // the desktop entry id, "" when none could be found
    QString wmClass;    // WM_CLASS class ("XTerm")
    QString wmInstance; // WM_CLASS instance ("xterm")
    QString name;       // the entry's Name, "" when there is no entry
    qint64 pid = 0;     // _NET_WM_PID, 0 when not set
    WindowType windowType = WindowType::None;
    bool overrideRedirect = false;
    bool ownProcess = false; // one of our own windows, or _NET_WM_PID equal to ours

    bool isNull() const { return window == 0; }
    // An application window the learner works in: type Normal, Dialog, Utility or none, and not
    // override-redirect. Docks, desktops, notifications, menus and the like are not.
    bool isRegular() const;
    // Tolerated by an allowed set of desktop ids and WM_CLASS classes: its desktop id (exactly) or its
    // class (ignoring case) is in the set.
    bool isAllowedBy(const QSet<QString>& allowed) const;
    // Equal for two windows of one application: the desktop id, else the class and instance.
    QString appKey() const;
    // The entry's name, else the WM_CLASS class, else "".
    QString displayName() const;
};
