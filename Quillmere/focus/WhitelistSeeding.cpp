#include "focus/WhitelistSeeding.h"

#include "app/Preferences.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/AppIdentityResolver.h"
#include "platform/AppInfo.h"

const QStringList& whitelistCandidates() {
    // Desktop ids of common coding tools; those installed make the preset.
    static const QStringList candidates{
        QStringLiteral("code"),
        QStringLiteral("codium"),
        QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("xterm"),
        QStringLiteral("org.gnome.TextEditor"),
        QStringLiteral("emacs"),
        QStringLiteral("jetbrains-idea"),
        QStringLiteral("org.kde.kate"),
    };
    return candidates;
}

void seedWhitelistPresets(ModelContext* context) {
    if (!context || Preferences::shared().didSeedWhitelistPresets()) return;
    Preferences::shared().setDidSeedWhitelistPresets(true);
    // A candidate names a tool; the machine's desktop id for it may differ ("debian-xterm" for xterm).
    const AppIdentityResolver resolver;
    QStringList kept;
    for (const QString& candidate : whitelistCandidates()) {
        const QString id = resolver.desktopIdFor({}, {}, candidate, candidate);
        const auto info = AppInfo::forBundleID(id);
        if (info && info->isInstalled() && !kept.contains(id)) kept.append(id);
    }
    auto* preset = new WhitelistPreset(QStringLiteral("Coding"), kept);
    if (!context->insert(preset)) delete preset;
}
