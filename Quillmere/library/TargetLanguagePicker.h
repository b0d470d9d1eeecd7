#pragma once

#include <QComboBox>
#include <QStringList>

// The "Translate into" choice of the Settings window: "System language", then the installed translation
// targets by their names in the current locale, and the stored choice when the list lacks it. Choosing
// stores the language's minimal identifier ("en", not "en-US") under "translationTargetLanguage".
class TargetLanguagePicker : public QComboBox {
    Q_OBJECT
public:
    struct Item {
        QString text;
        QString value;
        bool separator = false;
        friend bool operator==(const Item&, const Item&) = default;
    };

    // The minimal identifier (BCP 47) of a language code or identifier: "eng" → "en", "en_US" → "en",
    // "pt_BR" → "pt-BR"; empty for an empty text.
    static QString minimalIdentifier(const QString& identifier);
    // The language's name in the locale (ICU), or the identifier itself when ICU has none.
    static QString displayName(const QString& minimalIdentifier, const QString& locale);
    // The menu for languages as the translation service lists them and the stored choice: duplicates
    // (by minimal identifier) collapsed to the first, sorted by name in plain code-point order after NFC,
    // equal names in the service's order.
    static QList<Item> items(const QStringList& supported, const QString& stored, const QString& locale);

    explicit TargetLanguagePicker(QWidget* parent = nullptr);
    // Reads the installed languages again (each time the picker is shown).
    void reload();
    // The list opens with the pairs installed now.
    void showPopup() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill(const QStringList& supported);
};
