/*
 * Works out which application owns an X window by reading the window's properties and matching
 * them against the installed desktop entries. resolve collects the properties and passes the
 * identifying strings to desktopIdFor, which needs no X access, then takes the display name from
 * the matching entry. runningApplications resolves the listed windows and keeps one per
 * application. The entries are a snapshot taken at construction, so later changes on disk show
 * only after refresh.
 */
#include "platform/AppIdentityResolver.h"

#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSet>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
constexpr uint32_t maxStringBytes = 1024;

// Keeps what stands before the first NUL: "abc", NUL, "def" gives "abc".
QString stringProperty(uint32_t window, const char* name, uint32_t type) {
    const QByteArray data = X11Windows::property(window, X11Windows::atom(name), type, 8, maxStringBytes);
    const qsizetype nul = data.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? data : data.left(nul)).trimmed(); // U+FFFD for invalid bytes
}

// The window's own order wins, not the table's: an unknown type followed by dialog and normal
// gives Dialog. A window that lists no type gives None, while one listing only unknown types gives
// Other.
AppIdentity::WindowType typeFrom(const QList<uint32_t>& types) {
    using T = AppIdentity::WindowType;
    if (types.isEmpty()) return T::None;
    static const std::pair<const char*, T> known[] = {
        {"_NET_WM_WINDOW_TYPE_NORMAL", T::Normal},   {"_NET_WM_WINDOW_TYPE_DIALOG", T::Dialog},
        {"_NET_WM_WINDOW_TYPE_UTILITY", T::Utility}, {"_NET_WM_WINDOW_TYPE_DOCK", T::Dock},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", T::Desktop}, {"_NET_WM_WINDOW_TYPE_NOTIFICATION", T::Notification},
    };
    // The first type the window lists that we know decides; other types are not applications.
    for (uint32_t t : types)
        for (const auto& [name, type] : known)
            if (t == X11Windows::atom(name)) return type;
    return T::Other;
}

bool isOurWindow(uint32_t window) {
    // The handle is checked first because winId would create a native window for one that has none
    // yet.
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && uint32_t(w->winId()) == window) return true;
    return false;
}

QString lastDotted(const QString& id) {
    return id.section(u'.', -1);
}
} // namespace

AppIdentityResolver::AppIdentityResolver() : m_entries(DesktopEntry::all()) {}

AppIdentityResolver::AppIdentityResolver(QList<DesktopEntry> entries) : m_entries(std::move(entries)) {}

void AppIdentityResolver::refresh() {
    m_entries = DesktopEntry::all();
}

// The pointer leads into m_entries, so it is good only until refresh replaces the list.
const DesktopEntry* AppIdentityResolver::entryFor(const QString& id) const {
    for (const DesktopEntry& e : m_entries)
        if (e.id == id) return &e;
    return nullptr;
}

// Tries the sources in order and returns at the first hit: the ids the window states itself, then
// its class against the entries. A stated id is returned without checking that an entry has it, so
// the caller may find no name for it.
QString AppIdentityResolver::desktopIdFor(const QString& gtkApplicationId, const QString& kdeDesktopFile,
                                          const QString& wmClass, const QString& wmInstance) const {
    if (!gtkApplicationId.isEmpty()) return gtkApplicationId;
    if (!kdeDesktopFile.isEmpty()) {
        // Takes a full path or a bare id: "/usr/share/applications/org.kde.kate.desktop" becomes
        // "org.kde.kate", with 8 the length of ".desktop". If nothing is left, the class matching
        // below goes on.
        QString id = kdeDesktopFile.section(u'/', -1);
        if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
        if (!id.isEmpty()) return id;
    }
    // An empty class would equal the empty startupWMClass of an entry that sets none. This
    // comparison respects case, unlike those below.
    if (!wmClass.isEmpty()) {
        for (const DesktopEntry& e : m_entries)
            if (e.isInstalledApplication() && e.startupWMClass == wmClass) return e.id;
    }
    // Both names are tried against whole ids before either is tried against last parts, so an
    // instance equal to a full id beats a class that matches only a last part.
    const QString names[] = {wmClass, wmInstance};
    // The whole id first ("xterm"), then its last dotted part ("org.gnome.Terminal" for "terminal").
    for (bool dotted : {false, true}) {
        for (const QString& name : names) {
            if (name.isEmpty()) continue;
            for (const DesktopEntry& e : m_entries) {
                if (!e.isInstalledApplication()) continue;
                const QString part = dotted ? lastDotted(e.id) : e.id;
                if (part.compare(name, Qt::CaseInsensitive) == 0) return e.id;
            }
        }
    }
    // Then the program the entry starts ("gnome-tetravex" for org.gnome.Tetravex, "xterm" for
    // debian-xterm).
    for (const QString& name : {wmInstance, wmClass}) {
        // Skipped for the same reason as above: an empty name would match an entry with an empty
        // execName.
        if (name.isEmpty()) continue;
        for (const DesktopEntry& e : m_entries)
            if (e.isInstalledApplication() && e.execName.compare(name, Qt::CaseInsensitive) == 0) return e.id;
    }
    return QString();
}

AppIdentity AppIdentityResolver::resolve(uint32_t window) {
    AppIdentity app;
    app.window = window;
    // Without a window or an X connection only the window number is filled in.
    if (!window || !X11Windows::available()) return app;

    xcb_connection_t* conn = X11Windows::connection();
    xcb_generic_error_t* error = nullptr;
    // xcb hands over both the reply and the error as malloc'd memory that the caller must free.
    // The reply is null if the window has gone, and overrideRedirect then stays false.
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), &error), &std::free);
    std::free(error);
    app.overrideRedirect = attributes && attributes->override_redirect;

    // WM_CLASS: instance NUL class NUL.
    const QByteArray wmClass =
        X11Windows::property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, maxStringBytes);
    // "xterm", NUL, "XTerm", NUL splits into "xterm", "XTerm" and an empty part; value(1) gives an
    // empty class when the second string is absent.
    const QList<QByteArray> parts = wmClass.split('\0');
    if (!parts.isEmpty()) app.wmInstance = QString::fromUtf8(parts.value(0)).trimmed();
    app.wmClass = QString::fromUtf8(parts.value(1)).trimmed();

    const QList<uint32_t> pid = X11Windows::cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1);
    app.pid = pid.isEmpty() ? 0 : qint64(pid.first());
    app.windowType = typeFrom(X11Windows::cardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 16));
    // Either test is enough: the first works for windows that set no pid, the second for windows
    // of this process that Qt does not list.
    app.ownProcess = isOurWindow(window) || (app.pid && app.pid == QCoreApplication::applicationPid());

    const uint32_t utf8 = X11Windows::atom("UTF8_STRING");
    app.desktopId =
        desktopIdFor(stringProperty(window, "_GTK_APPLICATION_ID", utf8),
                     stringProperty(window, "_KDE_NET_WM_DESKTOP_FILE", utf8), app.wmClass, app.wmInstance);
    if (const DesktopEntry* e = entryFor(app.desktopId)) app.name = e->name;
    return app;
}

// The first window listed stands for its application: two windows with the same appKey give one
// result, carrying the first one's window and pid. Our own windows, docks and the like are left
// out before the key is recorded.
QList<AppIdentity> AppIdentityResolver::runningApplications() {
    QList<AppIdentity> apps;
    QSet<QString> seen;
    for (uint32_t window : X11Windows::clientList()) {
        const AppIdentity app = resolve(window);
        if (app.ownProcess || !app.isRegular()) continue;
        const QString key = app.appKey();
        if (seen.contains(key)) continue;
        seen.insert(key);
        apps.append(app);
    }
    return apps;
}
