/*
 * Answers questions about an identity from its stored fields alone: whether it counts as an
 * application window, whether a set allows it, and what identifies and names it.
 */
#include "platform/AppIdentity.h"

bool AppIdentity::isRegular() const {
    if (overrideRedirect) return false;
    switch (windowType) {
    case WindowType::None:
    case WindowType::Normal:
    case WindowType::Dialog:
    case WindowType::Utility:
        return true;
    default:
        return false;
    }
}

bool AppIdentity::isAllowedBy(const QSet<QString>& allowed) const {
    if (!desktopId.isEmpty() && allowed.contains(desktopId)) return true;
    // An empty class must not match an empty string in the set.
    if (wmClass.isEmpty()) return false;
    for (const QString& id : allowed)
        if (id.compare(wmClass, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString AppIdentity::appKey() const {
    if (isNull()) return QString();
    if (ownProcess) return QStringLiteral("\x01self");
    if (!desktopId.isEmpty()) return desktopId;
    // Two XTerm windows share "XTerm", "xterm" and "0"; the pid counts only when there is no class
    // to tell applications apart.
    return wmClass + u'\x01' + wmInstance + u'\x01' + QString::number(wmClass.isEmpty() ? pid : 0);
}

QString AppIdentity::displayName() const {
    return !name.isEmpty() ? name : wmClass;
}
