#include "focus/WhitelistSeeding.h"

#include "app/Preferences.h"
#include "model/Models.h"
#include "model/Store.h"

#include <QStandardPaths>

void seedWhitelistPresets(ModelContext* context) {
    if (!context || Preferences::shared().didSeedWhitelistPresets()) return;
    Preferences::shared().setDidSeedWhitelistPresets(true);
    // Desktop entries of common coding tools; those installed make the preset.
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
    QStringList kept;
    for (const QString& id : candidates) {
        if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + QStringLiteral(".desktop"))
                 .isEmpty())
            kept.append(id);
    }
    auto* preset = new WhitelistPreset(QStringLiteral("Coding"), kept);
    if (!context->insert(preset)) delete preset;
}
