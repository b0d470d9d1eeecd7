#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

// One application by desktop id, as the start-focus popover and the preset editor show it.
struct AppInfo {
    QString bundleID;           // the desktop id ("org.gnome.Terminal"); never empty
    QString name;               // the entry's Name in the current locale, else the id itself
    std::optional<QString> url; // the desktop entry file; absent when the application is not installed
    QString iconName;           // the entry's Icon (theme name or absolute path), empty without one

    // Nothing for the empty id; any other id gives an AppInfo, installed or not.
    static std::optional<AppInfo> forBundleID(const QString& bundleID);
    // The entry's icon through the icon theme or its path; the generic application icon otherwise.
    QIcon icon() const;
    bool isInstalled() const { return url.has_value(); }

    friend bool operator==(const AppInfo& a, const AppInfo& b) {
        return a.bundleID == b.bundleID && a.name == b.name && a.url == b.url;
    }
};

inline size_t qHash(const AppInfo& info, size_t seed = 0) {
    seed = qHashMulti(seed, info.bundleID, info.name, info.url.has_value());
    return info.url ? qHash(*info.url, seed) : seed;
}
