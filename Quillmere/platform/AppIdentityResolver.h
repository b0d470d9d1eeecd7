#pragma once

#include "platform/AppIdentity.h"
#include "platform/DesktopEntry.h"

#include <QList>

// Maps a top-level X window to its application: the desktop id from _GTK_APPLICATION_ID, then
// _KDE_NET_WM_DESKTOP_FILE, then a desktop entry whose StartupWMClass equals the WM_CLASS class, then a
// desktop id whose basename or last dotted part equals the class or instance, then an entry whose Exec
// program has the instance's or class's name (both ignoring case).
class AppIdentityResolver {
public:
    // entries: the installed desktop entries to match against; read from the desktop when not given.
    AppIdentityResolver();
    explicit AppIdentityResolver(QList<DesktopEntry> entries);

    // The application of one window (0 gives the null identity). Works only on X11.
    AppIdentity resolve(uint32_t window);
    // The desktop id for a window's hints, by the rules above; "" when none fits.
    QString desktopIdFor(const QString& gtkApplicationId, const QString& kdeDesktopFile,
                         const QString& wmClass, const QString& wmInstance) const;
    // Reads the installed entries again.
    void refresh();

    // One identity per running application with a regular window, not counting our own, in the
    // window manager's order. For "Add Running App".
    QList<AppIdentity> runningApplications();

private:
    const DesktopEntry* entryFor(const QString& id) const;
    QList<DesktopEntry> m_entries;
};
