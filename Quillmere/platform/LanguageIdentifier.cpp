#include "platform/LanguageIdentifier.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>

#include <textcat.h>

namespace {
// "eng" → "en", the name of the language's model file.
QString twoLetterCode(const QString& iso639_3) {
    const QLocale::Language language = QLocale::codeToLanguage(iso639_3, QLocale::ISO639Part2);
    if (language == QLocale::AnyLanguage) return {};
    return QLocale::languageToCode(language, QLocale::ISO639Part1);
}
} // namespace

QString LanguageIdentifier::modelFolder() {
    return QStringLiteral("/usr/share/libexttextcat");
}

LanguageIdentifier::LanguageIdentifier(const QStringList& candidates) {
    // A configuration naming only the candidates' models, by absolute path, with the language as the
    // category: fewer models decide faster and can only answer one of the candidates.
    QTemporaryFile conf;
    if (!conf.open()) return;
    QByteArray lines;
    for (const QString& language : candidates) {
        const QString code = twoLetterCode(language);
        if (code.isEmpty()) continue;
        const QString model = QDir(modelFolder()).filePath(code + QStringLiteral(".lm"));
        if (!QFile::exists(model) || m_languages.contains(language)) continue;
        lines += QFile::encodeName(model) + '\t' + language.toLatin1() + '\n';
        m_languages.append(language);
    }
    if (m_languages.size() < 2) return; // nothing to choose
    conf.write(lines);
    conf.flush();
    m_handle = special_textcat_Init(QFile::encodeName(conf.fileName()).constData(), "");
}

LanguageIdentifier::~LanguageIdentifier() {
    if (m_handle) textcat_Done(m_handle);
}

std::optional<QString> LanguageIdentifier::identify(const QString& text) const {
    if (!m_handle) return std::nullopt;
    const QString trimmed = text.simplified();
    if (trimmed.size() < minimumCharacters) return std::nullopt;
    const QByteArray utf8 = trimmed.toUtf8();
    const char* answer = textcat_Classify(m_handle, utf8.constData(), size_t(utf8.size()));
    if (!answer) return std::nullopt;
    const QString result = QString::fromUtf8(answer);
    // "[eng]" is an answer; "[eng][spa]" a close call; "SHORT" and "UNKNOWN" none.
    if (!result.startsWith(u'[') || result.count(u'[') != 1 || !result.endsWith(u']')) return std::nullopt;
    const QString language = result.mid(1, result.size() - 2);
    if (!m_languages.contains(language)) return std::nullopt;
    return language;
}
