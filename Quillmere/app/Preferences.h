/*
 * Declares one shared object through which preferences are read and written by type. The getters
 * keep no copies: each call looks the key up in m_settings, and the fallback written in the getter
 * is the only place where that default exists. A key's spelling must therefore match between its
 * getter here and its setter, or the getter would keep returning the default.
 */
#pragma once

#include <QObject>
#include <QSettings>

// The user's preferences, one typed object over QSettings with a change signal per key. A stored value
// of the wrong type reads as the key's default.
class Preferences : public QObject {
    Q_OBJECT
public:
    static Preferences& shared();

    bool studyPanelOpen() const { return readBool(QStringLiteral("studyPanelOpen"), false); }
    void setStudyPanelOpen(bool v);
    // Any stored string is returned as it is; it is not checked against the existing tabs.
    QString studyTab() const { return readString(QStringLiteral("studyTab"), QStringLiteral("notes")); }
    void setStudyTab(const QString& v);
    bool autoPauseOnTyping() const { return readBool(QStringLiteral("autoPauseOnTyping"), true); }
    void setAutoPauseOnTyping(bool v);
    // Empty: no target language chosen ("System language").
    QString translationTargetLanguage() const {
        return readString(QStringLiteral("translationTargetLanguage"), {});
    }
    void setTranslationTargetLanguage(const QString& v);
    QString lastPresetID() const { return readString(QStringLiteral("lastPresetID"), {}); }
    void setLastPresetID(const QString& v);
    bool didSeedWhitelistPresets() const {
        return readBool(QStringLiteral("didSeedWhitelistPresets"), false);
    }
    void setDidSeedWhitelistPresets(bool v);
    QString lockSavedWindowFrame() const { return readString(QStringLiteral("lockSavedWindowFrame"), {}); }
    void setLockSavedWindowFrame(const QString& v);

    // Direct access for other keys and groups; writing one of the keys above this way emits no
    // change signal.
    QSettings& settings() { return m_settings; }

Q_SIGNALS:
    void studyPanelOpenChanged();
    void studyTabChanged();
    void autoPauseOnTypingChanged();
    void translationTargetLanguageChanged();
    void lastPresetIDChanged();
    void didSeedWhitelistPresetsChanged();
    void lockSavedWindowFrameChanged();

private:
    // Private, so that shared() is the only way to get an instance.
    Preferences();
    bool readBool(const QString& key, bool fallback) const;
    QString readString(const QString& key, const QString& fallback) const;
    // Returns whether the value differs from the stored one; the write happens either way.
    bool store(const QString& key, const QVariant& value, bool syncNow = false);

    mutable QSettings m_settings;
};
