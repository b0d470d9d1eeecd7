/*
 * Refills a combo box from the translator's current pairs and saves the user's choice in the
 * preferences. reload collects the target languages, items turns them into a sorted menu, and fill
 * puts that in the box and selects the stored value again. Both showing the widget and opening its
 * list go through reload, so the entries follow the installed pairs. A listed language is stored
 * as its minimal identifier, and the empty string stands for the system language.
 */
#include "library/TargetLanguagePicker.h"

#include "app/Preferences.h"
#include "platform/Translation.h"

#include <QLocale>
#include <QSet>

#include <unicode/uloc.h>

#include <algorithm>

namespace {
constexpr int kCapacity = 157; // ULOC_FULLNAME_CAPACITY

QString fromUtf16(const UChar* text, int32_t length) {
    return QString(reinterpret_cast<const QChar*>(text), length);
}
} // namespace

// "en_GB" stays "en_GB" when minimised, as plain "en" implies the US, and the tag becomes "en-GB";
// text that yields no usable tag comes back as given.
QString TargetLanguagePicker::minimalIdentifier(const QString& identifier) {
    if (identifier.trimmed().isEmpty()) return {};
    const QByteArray in = identifier.trimmed().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    char canonical[kCapacity] = {};
    uloc_canonicalize(in.constData(), canonical, kCapacity, &status);
    if (U_FAILURE(status)) return identifier;
    // ICU functions return at once when the status passed in is a failure, so it is reset before
    // each call.
    status = U_ZERO_ERROR;
    char minimal[kCapacity] = {};
    uloc_minimizeSubtags(canonical, minimal, kCapacity, &status);
    if (U_FAILURE(status)) qstrncpy(minimal, canonical, kCapacity);
    status = U_ZERO_ERROR;
    char tag[kCapacity] = {};
    uloc_toLanguageTag(minimal, tag, kCapacity, false, &status);
    if (U_FAILURE(status) || !*tag || qstrcmp(tag, "und") == 0) return identifier;
    return QString::fromLatin1(tag);
}

QString TargetLanguagePicker::displayName(const QString& minimal, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    char id[kCapacity] = {};
    int32_t parsed = 0;
    uloc_forLanguageTag(minimal.toLatin1().constData(), id, kCapacity, &parsed, &status);
    if (U_FAILURE(status) || !*id) return minimal;
    UChar name[256];
    status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(id, locale.toLatin1().constData(), name, 256, &status);
    if (U_FAILURE(status) || length <= 0) return minimal;
    // A name of exactly 256 units fills the buffer without a terminator, which ICU reports as a
    // warning, so the length is passed on.
    const QString result = fromUtf16(name, std::min<int32_t>(length, 256));
    // ICU answers with the code itself for a language it does not know.
    return result.isEmpty() ? minimal : result;
}

QList<TargetLanguagePicker::Item> TargetLanguagePicker::items(const QStringList& supported,
                                                              const QString& stored, const QString& locale) {
    QList<Item> languages;
    QSet<QString> seen;
    for (const QString& language : supported) {
        const QString minimal = minimalIdentifier(language);
        if (minimal.isEmpty() || seen.contains(minimal)) continue;
        seen.insert(minimal);
        languages.append({displayName(minimal, locale), minimal});
    }
    // Plain ordering of the names' code points after canonical composition, not the locale's collation.
    std::stable_sort(languages.begin(), languages.end(), [](const Item& a, const Item& b) {
        // Comparing the QStrings would go by UTF-16 units, which puts characters above U+FFFF
        // before U+E000 to U+FFFF.
        return a.text.normalized(QString::NormalizationForm_C).toUcs4() <
               b.text.normalized(QString::NormalizationForm_C).toUcs4();
    });
    QList<Item> out{{QStringLiteral("System language"), QString()}, {QString(), QString(), true}};
    out += languages;
    // Added after the sort, so it stands last, and with the stored text itself as value, which
    // fill looks for.
    if (!stored.isEmpty() && !seen.contains(stored))
        out.append({displayName(minimalIdentifier(stored), locale), stored});
    return out;
}

TargetLanguagePicker::TargetLanguagePicker(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("targetLanguagePicker"));
    setAccessibleName(QStringLiteral("Translate into"));
    fill({});
    // activated is emitted for a choice by the user, not for setCurrentIndex, so refilling does
    // not write the preference.
    connect(this, &QComboBox::activated, this, [this](int index) {
        Preferences::shared().setTranslationTargetLanguage(itemData(index).toString());
    });
}

void TargetLanguagePicker::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    reload();
}

void TargetLanguagePicker::showPopup() {
    reload();
    QComboBox::showPopup();
}

void TargetLanguagePicker::reload() {
    QStringList targets;
    for (const TranslationPair& pair : translator().pairs())
        targets.append(pair.target);
    fill(targets);
}

void TargetLanguagePicker::fill(const QStringList& supported) {
    const QString stored = Preferences::shared().translationTargetLanguage();
    const QSignalBlocker quiet(this);
    clear();
    for (const Item& item : items(supported, stored, QLocale().name())) {
        if (item.separator)
            insertSeparator(count());
        else
            addItem(item.text, item.value);
    }
    for (int i = 0; i < count(); ++i) {
        // The separator's data is empty too; the text test keeps it from being taken for "System
        // language".
        if (itemData(i).toString() == stored && !itemText(i).isEmpty()) {
            setCurrentIndex(i);
            break;
        }
    }
}
