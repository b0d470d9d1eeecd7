/*
 * Looks up a desktop id's entry for its name, file and icon, and falls back to the id and a
 * generic icon.
 */
#include "platform/AppInfo.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>

std::optional<AppInfo> AppInfo::forBundleID(const QString& bundleID) {
    if (bundleID.isEmpty()) return std::nullopt;
    AppInfo info;
    info.bundleID = bundleID;
    info.name = bundleID;
    const auto entry = DesktopEntry::find(bundleID);
    // Hidden entries and those whose TryExec program is missing are treated as not installed.
    if (entry && entry->isInstalledApplication()) {
        info.url = entry->path;
        if (!entry->name.isEmpty()) info.name = entry->name;
        info.iconName = entry->icon;
    }
    return info;
}

QIcon AppInfo::icon() const {
    QIcon icon;
    if (!iconName.isEmpty()) {
        if (QDir::isAbsolutePath(iconName)) {
            // A missing file leaves icon null, so the generic icon is used.
            if (QFileInfo(iconName).isFile()) icon = QIcon(iconName);
        } else {
            icon = QIcon::fromTheme(iconName);
        }
    }
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon;
}
