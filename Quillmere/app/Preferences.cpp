/*
 * Keeps preferences in a per-user INI file and tells observers when one changes. Getters go
 * through readBool() and readString(), which check the stored type before trusting the value;
 * setters go through store(), whose result decides whether the key's signal is emitted. The signal
 * follows the write, so a slot that reads the preference back gets the new value.
 */
#include "app/Preferences.h"

#include <QMetaType>

Preferences& Preferences::shared() {
    // Created on first use and never deleted, so it outlives static objects that may still read it
    // during exit.
    static Preferences* prefs = new Preferences;
    return *prefs;
}

Preferences::Preferences()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                 QStringLiteral("Quillmere")) {}

bool Preferences::readBool(const QString& key, bool fallback) const {
    const QVariant v = m_settings.value(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // The INI file keeps text: only the two Boolean words count.
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() == QLatin1String("true")) return true;
        if (v.toString() == QLatin1String("false")) return false;
    }
    return fallback;
}

QString Preferences::readString(const QString& key, const QString& fallback) const {
    const QVariant v = m_settings.value(key);
    if (v.typeId() != QMetaType::QString) return fallback;
    return v.toString();
}

// The comparison must come before the write. A key not stored yet counts as changed, even when the
// value equals the getter's fallback.
bool Preferences::store(const QString& key, const QVariant& value, bool syncNow) {
    const bool changed = m_settings.value(key) != value;
    m_settings.setValue(key, value);
    if (syncNow) m_settings.sync();
    return changed;
}

void Preferences::setStudyPanelOpen(bool v) {
    if (store(QStringLiteral("studyPanelOpen"), v)) Q_EMIT studyPanelOpenChanged();
}
void Preferences::setStudyTab(const QString& v) {
    if (store(QStringLiteral("studyTab"), v)) Q_EMIT studyTabChanged();
}
void Preferences::setAutoPauseOnTyping(bool v) {
    if (store(QStringLiteral("autoPauseOnTyping"), v)) Q_EMIT autoPauseOnTypingChanged();
}
void Preferences::setTranslationTargetLanguage(const QString& v) {
    if (store(QStringLiteral("translationTargetLanguage"), v)) Q_EMIT translationTargetLanguageChanged();
}
void Preferences::setLastPresetID(const QString& v) {
    if (store(QStringLiteral("lastPresetID"), v)) Q_EMIT lastPresetIDChanged();
}
void Preferences::setDidSeedWhitelistPresets(bool v) {
    // Survives a crash right after seeding.
    if (store(QStringLiteral("didSeedWhitelistPresets"), v, true)) Q_EMIT didSeedWhitelistPresetsChanged();
}
void Preferences::setLockSavedWindowFrame(const QString& v) {
    // Synced at once, so the frame reaches the file without waiting for QSettings to write it
    // later.
    if (store(QStringLiteral("lockSavedWindowFrame"), v, true)) Q_EMIT lockSavedWindowFrameChanged();
}
