#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// One installed translation direction, e.g. mode "spa-eng": source "spa", target "eng" (ISO 639-3, also
// for a pair named by two letters: "eo-en" has source "epo", target "eng"; a variant such as "eng_US"
// keeps its suffix in the mode only).
struct TranslationPair {
    QString mode;
    QString source;
    QString target;
};

struct TranslationOutcome {
    std::optional<QString> text; // the translation
    QString error;               // set when there is none
};

// On-device translation. The detected source is the installed direction into the target that leaves
// the fewest unknown words.
class Translator {
public:
    virtual ~Translator() = default;
    // targetLanguage: a minimal language identifier ("es", "en") or empty for the system language.
    // done runs on the main thread while context lives.
    virtual void translate(const QString& text, const QString& targetLanguage, QObject* context,
                           std::function<void(TranslationOutcome)> done) = 0;
    virtual QList<TranslationPair> pairs() = 0;
};

Translator& translator();
void setTranslatorForTesting(Translator* translator);

// Parses the mode list the apertium command prints.
QList<TranslationPair> parseApertiumModes(const QString& listing);
// ISO 639-3 code of a minimal identifier ("es" → "spa"); empty when unknown.
QString iso639_3(const QString& minimalIdentifier);
// Words of an apertium answer marked unknown ("*word").
int unknownWordCount(const QString& answer);
// The answer without the unknown-word marks.
QString withoutUnknownMarks(const QString& answer);

// A mode name that may reach a program or a path: letters, digits and "_" in two or more parts joined by
// "-" ("spa-eng_US").
bool isValidModeName(const QString& mode);

class ApertiumPipeline;
class LanguageIdentifier;

// Translation through Apertium: one warm pipeline per direction (its mode file's stages, started on first
// use and kept), the source told by a language identifier, and for a short or unclear text the direction
// that leaves the fewest unknown words. Argument lists and text on stdin only; the generator is asked for
// no unknown-word marks. A mode file that cannot be read runs through the apertium command instead.
class ApertiumTranslator : public QObject, public Translator {
    Q_OBJECT
public:
    static constexpr int timeoutMs = 30000;
    explicit ApertiumTranslator(QObject* parent = nullptr);
    ~ApertiumTranslator() override;
    void translate(const QString& text, const QString& targetLanguage, QObject* context,
                   std::function<void(TranslationOutcome)> done) override;
    QList<TranslationPair> pairs() override;
    void setProgramForTesting(const QString& program) { m_program = program; }
    void setModesFolderForTesting(const QString& folder) { m_modesFolder = folder; }
    // The warm pipeline of a mode, made on first use; null when its mode file cannot be used.
    ApertiumPipeline* pipeline(const QString& mode, bool marks);

private:
    void translateWith(const TranslationPair& pair, const QString& text,
                       std::function<void(TranslationOutcome)> deliver);
    LanguageIdentifier* identifier(const QStringList& languages);

    QString m_program = QStringLiteral("apertium");
    QString m_modesFolder = QStringLiteral("/usr/share/apertium/modes");
    std::optional<QList<TranslationPair>> m_pairs;
    QDateTime m_pairsListed; // the modes folder's modification time when m_pairs was read
    QHash<QString, ApertiumPipeline*> m_pipelines;
    QHash<QString, LanguageIdentifier*> m_identifiers;
};

// Holds each request until the test answers it; pairs() answers `installed`.
class FakeTranslator : public Translator {
public:
    struct Pending {
        QString text, target;
        QPointer<QObject> context;
        std::function<void(TranslationOutcome)> done;
    };
    void translate(const QString& text, const QString& targetLanguage, QObject* context,
                   std::function<void(TranslationOutcome)> done) override {
        pending.append({text, targetLanguage, context, std::move(done)});
    }
    QList<TranslationPair> pairs() override { return installed; }
    // Answers the oldest request (nothing reaches a departed context).
    void answer(const TranslationOutcome& outcome) {
        if (pending.isEmpty()) return;
        const Pending p = pending.takeFirst();
        if (p.context && p.done) p.done(outcome);
    }

    QList<Pending> pending;
    QList<TranslationPair> installed;
};
