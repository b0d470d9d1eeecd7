#include "platform/Translation.h"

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
    QObject::connect(context, &QObject::destroyed, process, [process] {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
        process->deleteLater();
    });
    auto finished = std::make_shared<bool>(false);
    auto finish = [process, finished, done](std::optional<QString> answer, QString error) {
        if (*finished) return;
        *finished = true;
        process->deleteLater();
        done(std::move(answer), std::move(error));
    };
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
    QTimer::singleShot(ApertiumTranslator::timeoutMs, process, [process, finish] {
        process->kill();
        finish(std::nullopt, QStringLiteral("The translation took too long."));
    });
    process->start(program, {mode});
    process->write(text.toUtf8());
    process->closeWriteChannel();
}
} // namespace

Translator& translator() {
    static ApertiumTranslator* apertium = new ApertiumTranslator;
    return overrideTranslator() ? *overrideTranslator() : *apertium;
}

void setTranslatorForTesting(Translator* t) {
    overrideTranslator() = t;
}

QList<TranslationPair> parseApertiumModes(const QString& listing) {
    QList<TranslationPair> pairs;
    for (const QString& raw : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString mode = raw.trimmed();
        static const QRegularExpression shape(QStringLiteral(R"(^([a-z]{2,3})-([a-z]{2,3})(_[A-Za-z]+)?$)"));
        const auto m = shape.match(mode);
        if (!m.hasMatch()) continue;
        pairs.append({mode, m.captured(1), m.captured(2)});
    }
    return pairs;
}

QString iso639_3(const QString& minimalIdentifier) {
    if (minimalIdentifier.isEmpty()) return {};
    const QLocale locale(minimalIdentifier);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2);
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

QString withoutUnknownMarks(const QString& answer) {
    QString text = answer;
    return text.remove(unknownMark());
}

ApertiumTranslator::ApertiumTranslator(QObject* parent) : QObject(parent) {}

QList<TranslationPair> ApertiumTranslator::pairs() {
    if (!m_pairs) {
        QProcess list;
        list.start(m_program, {QStringLiteral("-l")});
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
    const QString target = iso639_3(
        targetLanguage.isEmpty() ? QLocale::system().name().section(QLatin1Char('_'), 0, 0) : targetLanguage);
    QList<TranslationPair> candidates;
    for (const TranslationPair& p : pairs()) {
        if (p.target == target && !p.mode.contains(QLatin1Char('_'))) candidates.append(p);
    }
    // No direction into the system language: any installed direction will do when none was chosen.
    if (candidates.isEmpty() && targetLanguage.isEmpty()) {
        for (const TranslationPair& p : pairs()) {
            if (!p.mode.contains(QLatin1Char('_'))) candidates.append(p);
        }
    }
    if (candidates.isEmpty()) {
        QTimer::singleShot(0, context, [deliver] {
            deliver(
                {std::nullopt, QStringLiteral("No on-device translation into this language is installed.")});
        });
        return;
    }
    // Every candidate runs; the one that knows most of the words wins.
    struct Race {
        int pending = 0;
        int bestUnknown = -1;
        QString best;
        QString error;
    };
    auto race = std::make_shared<Race>();
    race->pending = int(candidates.size());
    for (const TranslationPair& p : candidates) {
        runMode(m_program, p.mode, text, context ? context : this,
                [race, deliver](std::optional<QString> answer, QString error) {
                    if (answer) {
                        const int unknown = unknownWordCount(*answer);
                        if (race->bestUnknown < 0 || unknown < race->bestUnknown) {
                            race->bestUnknown = unknown;
                            race->best = withoutUnknownMarks(*answer);
                        }
                    } else if (race->error.isEmpty()) {
                        race->error = error.isEmpty() ? QStringLiteral("The translation failed.") : error;
                    }
                    if (--race->pending > 0) return;
                    if (race->bestUnknown >= 0)
                        deliver({race->best, {}});
                    else
                        deliver({std::nullopt, race->error});
                });
    }
}
