/*
 * Translates text with Apertium, through a pipeline kept for each mode or, when none can be built
 * from the mode file, through a single run of the command-line program. A request is first
 * narrowed to the installed directions into the target language. One direction is used at once;
 * among several, the identified source language decides, and failing that a trial run of the
 * candidates compared by their unknown words. Outcomes pass through a guard that drops them once
 * the caller's context is gone.
 */
#include "platform/Translation.h"

#include "platform/ApertiumPipeline.h"
#include "platform/LanguageIdentifier.h"

#include <QFile>
#include <QFileInfo>

#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {
Translator*& overrideTranslator() {
    static Translator* t = nullptr;
    return t;
}

// A mark counts only at the start of a word: "*hundo" matches, the star in "5*3" does not. Unicode
// properties make letters such as "ĉ" count as word characters.
const QRegularExpression& unknownMark() {
    // Apertium marks a word it does not know with a leading "*" (and "#" or "@" for other gaps).
    static const QRegularExpression re(QStringLiteral(R"((?<![\w*#@])[*#@](?=\w))"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Runs one mode over the text; done(answer or none) on the main thread.
void runMode(const QString& program, const QString& mode, const QString& text, QObject* context,
             std::function<void(std::optional<QString>, QString)> done) {
    // Not a child of context: a child's destructor would report a crash into a half-destroyed owner.
    auto* process = new QProcess;
    // Disconnecting first keeps the kill from being reported to done, whose owner is being
    // destroyed. The wait gives the killed process up to a second to end before its object is
    // deleted.
    QObject::connect(context, &QObject::destroyed, process, [process] {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
        process->deleteLater();
    });
    // A crash raises both errorOccurred and finished, and the timer may fire as well. The flag is
    // shared by the copies of finish, so done runs once.
    auto finished = std::make_shared<bool>(false);
    auto finish = [process, finished, done](std::optional<QString> answer, QString error) {
        if (*finished) return;
        *finished = true;
        process->deleteLater();
        done(std::move(answer), std::move(error));
    };
    // Read and write errors are not reported here; the exit status or the timer settles those
    // runs.
    QObject::connect(process, &QProcess::errorOccurred, process, [finish, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finish(std::nullopt, QStringLiteral("The translation service is not installed."));
        else if (e == QProcess::Timedout || e == QProcess::Crashed)
            finish(std::nullopt, process->errorString());
    });
    QObject::connect(
        process, &QProcess::finished, process, [finish, process](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || code != 0) {
                finish(std::nullopt, QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
                return;
            }
            finish(QString::fromUtf8(process->readAllStandardOutput()).trimmed(), {});
        });
    // With process as its context, the timer dies with the process object.
    QTimer::singleShot(ApertiumTranslator::timeoutMs, process, [process, finish] {
        process->kill();
        // The crash signal that follows the kill comes later and finds the flag set, so the caller
        // gets this message.
        finish(std::nullopt, QStringLiteral("The translation took too long."));
    });
    // -u: the generator marks no unknown words.
    process->start(program, {QStringLiteral("-u"), mode});
    process->write(text.toUtf8());
    // Closes standard input once the buffered text has been written; the program needs the end of
    // input to know the text is complete.
    process->closeWriteChannel();
}
} // namespace

Translator& translator() {
    // Created on the first call and not deleted here, so references to it stay valid until the
    // process ends.
    static ApertiumTranslator* apertium = new ApertiumTranslator;
    return overrideTranslator() ? *overrideTranslator() : *apertium;
}

void setTranslatorForTesting(Translator* t) {
    overrideTranslator() = t;
}

namespace {
// Pairs name languages by two letters ("eo-en") or three ("spa-eng"); the pair keeps them as ISO 639-3.
QString pairLanguage(const QString& written) {
    // Three-letter codes pass through unchanged: "eo" becomes "epo", "spa" stays "spa". A
    // two-letter code Qt does not know is kept as written.
    if (written.size() != 2) return written;
    const QString code = iso639_3(written);
    return code.isEmpty() ? written : code;
}
} // namespace

QList<TranslationPair> parseApertiumModes(const QString& listing) {
    QList<TranslationPair> pairs;
    for (const QString& raw : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString mode = raw.trimmed();
        // Anchored at both ends, so only plain directions pass: "eo-en" and "eng-spa_US" match,
        // "eng-spa-tagger" does not.
        static const QRegularExpression shape(QStringLiteral(R"(^([a-z]{2,3})-([a-z]{2,3})(_[A-Za-z]+)?$)"));
        const auto m = shape.match(mode);
        if (!m.hasMatch() || !isValidModeName(mode)) continue;
        pairs.append({mode, pairLanguage(m.captured(1)), pairLanguage(m.captured(2))});
    }
    return pairs;
}

// Mode names become file names in pipeline(), so slashes and dots must not match: "eo-en" passes,
// "../eo-en" and "eo" fail.
bool isValidModeName(const QString& mode) {
    static const QRegularExpression shape(QStringLiteral(R"(^[A-Za-z0-9_]+(-[A-Za-z0-9_]+)+$)"));
    return shape.match(mode).hasMatch();
}

QString iso639_3(const QString& minimalIdentifier) {
    if (minimalIdentifier.isEmpty()) return {};
    const QLocale locale(minimalIdentifier);
    // QLocale falls back to the C locale for a name it does not know; that becomes an empty
    // string, which equals no pair's target.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part3);
}

int unknownWordCount(const QString& answer) {
    int count = 0;
    auto it = unknownMark().globalMatch(answer);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// "the *hundo runs" becomes "the hundo runs".
QString withoutUnknownMarks(const QString& answer) {
    QString text = answer;
    return text.remove(unknownMark());
}

ApertiumTranslator::ApertiumTranslator(QObject* parent) : QObject(parent) {}

ApertiumTranslator::~ApertiumTranslator() {
    // Identifiers are created without a parent, while the pipelines are children of this object
    // and go with it.
    qDeleteAll(m_identifiers);
}

ApertiumPipeline* ApertiumTranslator::pipeline(const QString& mode, bool marks) {
    if (!isValidModeName(mode)) return nullptr;
    // Marked and unmarked output need separate pipelines. A valid mode name holds no plus sign, so
    // the two keys cannot collide.
    const QString key = mode + (marks ? QStringLiteral("+marks") : QString());
    if (ApertiumPipeline* existing = m_pipelines.value(key)) return existing;
    QFile file(m_modesFolder + QLatin1Char('/') + mode + QStringLiteral(".mode"));
    // Null sends translateWith() to the command-line program. A failure is not stored, so the next
    // call tries the file again.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return nullptr;
    const auto stages = ApertiumPipeline::stagesFromMode(QString::fromUtf8(file.readAll()), marks);
    if (!stages) return nullptr;
    auto* made = new ApertiumPipeline(*stages, this);
    m_pipelines.insert(key, made);
    return made;
}

LanguageIdentifier* ApertiumTranslator::identifier(const QStringList& languages) {
    QStringList sorted = languages;
    // Sorting and removing duplicates lets the same set of languages share one identifier: spa,
    // eng, spa gives the key "eng,spa".
    sorted.sort();
    sorted.removeDuplicates();
    const QString key = sorted.join(QLatin1Char(','));
    if (!m_identifiers.contains(key)) m_identifiers.insert(key, new LanguageIdentifier(sorted));
    return m_identifiers.value(key);
}

void ApertiumTranslator::translateWith(const TranslationPair& pair, const QString& text,
                                       std::function<void(TranslationOutcome)> deliver) {
    if (ApertiumPipeline* warm = pipeline(pair.mode, false)) {
        warm->translate(text, [deliver](std::optional<QString> answer, QString error) {
            if (answer)
                deliver({*answer, {}});
            else
                deliver({std::nullopt, error.isEmpty() ? QStringLiteral("The translation failed.") : error});
        });
        return;
    }
    // The process is tied to the translator here; the caller's context is checked in the deliver
    // function that translate() passes in.
    runMode(m_program, pair.mode, text, this, [deliver](std::optional<QString> answer, QString error) {
        if (answer)
            deliver({*answer, {}});
        else
            deliver({std::nullopt, error.isEmpty() ? QStringLiteral("The translation failed.") : error});
    });
}

QList<TranslationPair> ApertiumTranslator::pairs() {
    // Installing or removing a pair changes the modes folder: the list is read again then.
    const QDateTime changed = QFileInfo(m_modesFolder).lastModified();
    if (!m_pairs || changed != m_pairsListed) {
        m_pairsListed = changed;
        QProcess list;
        list.start(m_program, {QStringLiteral("-l")});
        // Blocks the calling thread for up to five seconds. A program that does not start or
        // finish in time yields no pairs.
        const bool ran = list.waitForFinished(5000);
        // apertium -l prints the modes on standard error or output depending on the version.
        m_pairs = ran ? parseApertiumModes(
                            QString::fromUtf8(list.readAllStandardOutput() + list.readAllStandardError()))
                      : QList<TranslationPair>();
    }
    return *m_pairs;
}

void ApertiumTranslator::translate(const QString& text, const QString& targetLanguage, QObject* context,
                                   std::function<void(TranslationOutcome)> done) {
    QPointer<QObject> guard(context);
    auto deliver = [guard, done](TranslationOutcome outcome) {
        if (guard) done(std::move(outcome));
    };
    // Without a chosen language the system locale decides: "de_DE" is cut to "de" and becomes
    // "deu". The C locale gives an empty target, which leads to the fallback below.
    const QString target = iso639_3(
        targetLanguage.isEmpty() ? QLocale::system().name().section(QLatin1Char('_'), 0, 0) : targetLanguage);
    QList<TranslationPair> candidates;
    for (const TranslationPair& p : pairs()) {
        // Modes with an underscore are regional or other variants of a direction and are not
        // picked automatically.
        if (p.target == target && !p.mode.contains(QLatin1Char('_'))) candidates.append(p);
    }
    // No direction into the system language: any installed direction will do when none was chosen.
    if (candidates.isEmpty() && targetLanguage.isEmpty()) {
        for (const TranslationPair& p : pairs()) {
            if (!p.mode.contains(QLatin1Char('_'))) candidates.append(p);
        }
    }
    if (candidates.isEmpty()) {
        // Deferred so that done does not run before translate() has returned.
        QTimer::singleShot(0, context, [deliver] {
            deliver(
                {std::nullopt, QStringLiteral("No on-device translation into this language is installed.")});
        });
        return;
    }
    if (candidates.size() == 1) {
        translateWith(candidates.first(), text, deliver);
        return;
    }
    // Several directions into the target: the source language decides, when the text tells it clearly.
    QStringList sources;
    for (const TranslationPair& p : candidates)
        sources.append(p.source);
    if (const auto source = identifier(sources)->identify(text)) {
        for (const TranslationPair& p : candidates) {
            if (p.source == *source) {
                translateWith(p, text, deliver);
                return;
            }
        }
    }
    // Otherwise every candidate runs with its unknown words marked; the one that knows most of them
    // then translates without marks.
    struct Race {
        // Trial runs still to report; the winner is chosen when this reaches zero.
        int pending = 0;
        // Stays -1 until some trial has answered, as 0 is a real score.
        int bestUnknown = -1;
        TranslationPair best;
    };
    auto race = std::make_shared<Race>();
    // Set in full before any trial starts, since scored may run inside the loop and must not reach
    // zero early.
    race->pending = int(candidates.size());
    QPointer<ApertiumTranslator> self(this);
    for (const TranslationPair& p : candidates) {
        ApertiumPipeline* marked = pipeline(p.mode, true);
        auto scored = [race, p, self, text, deliver](std::optional<QString> answer, QString) {
            if (answer) {
                const int unknown = unknownWordCount(*answer);
                // With 3 unknown words against 1, the second wins; on a tie the trial that
                // answered first keeps its place.
                if (race->bestUnknown < 0 || unknown < race->bestUnknown) {
                    race->bestUnknown = unknown;
                    race->best = p;
                }
            }
            if (--race->pending > 0 || !self) return;
            // If no trial gave an answer, the pair that reported last is tried, so the caller
            // still gets an outcome or an error.
            self->translateWith(race->bestUnknown >= 0 ? race->best : p, text, deliver);
        };
        if (marked)
            marked->translate(text, scored);
        else
            scored(QString(), {});
    }
}
