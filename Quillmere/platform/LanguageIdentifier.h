#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which of a few languages a text is written in, by character n-gram fingerprints (libexttextcat's
// language models). Languages are ISO 639-3 codes ("eng", "spa").
class LanguageIdentifier {
public:
    // Texts shorter than this are not judged.
    static constexpr int minimumCharacters = 25;

    // candidates: the languages to choose among; those without a model are left out.
    explicit LanguageIdentifier(const QStringList& candidates);
    ~LanguageIdentifier();
    LanguageIdentifier(const LanguageIdentifier&) = delete;
    LanguageIdentifier& operator=(const LanguageIdentifier&) = delete;

    bool isUsable() const { return m_handle != nullptr; }
    // The one language the text is clearly in; none for a short text, a close call or no model.
    std::optional<QString> identify(const QString& text) const;
    // Where the models live.
    static QString modelFolder();

private:
    void* m_handle = nullptr;
    QStringList m_languages; // by the category names in the models' configuration
};
