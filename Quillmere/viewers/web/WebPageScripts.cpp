/*
 * Builds the script text and HTML that are sent into the page, and checks the JSON that comes back
 * before it becomes C++ values. Packaged texts are read on first use and kept in function-local
 * statics, so later calls share one copy. Outgoing strings and ids pass through jsString, which
 * makes them JSON literals, while text shown in the reader page is HTML-escaped. A packaged text
 * that can't be read comes out empty, and a refused answer or argument comes out as nullopt, so
 * callers test for both before evaluating or using a result.
 */
#include "viewers/web/WebPageScripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

// readerPage writes this into a double-quoted attribute without escaping, so it may hold single
// quotes but no double quote.
const QString readerContentSecurityPolicy = QStringLiteral(
    "script-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
    "base-uri 'none'; form-action 'none'");

namespace {

// A file that can't be opened gives the same empty string as an empty file; readerExtractionScript
// relies on this to notice a missing part.
QString resourceText(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

const QString& pageScript() {
    static const QString text = resourceText(":/page-script.js");
    return text;
}

const QString& readerWrapperScript() {
    static const QString text = resourceText(":/reader-wrapper.js");
    return text;
}

const QString& readerExtractionScript() {
    static const QString text = [] {
        const QString sanitizer = resourceText(":/purify.min.js");
        const QString reader = resourceText(":/Readability.js");
        const QString& wrapper = readerWrapperScript();
        // All or nothing: the wrapper works on what the two libraries define. The empty result is
        // cached too, so a failed read is not tried again.
        if (sanitizer.isEmpty() || reader.isEmpty() || wrapper.isEmpty()) return QString();
        // The line breaks keep a line comment at the end of one part from swallowing the start of
        // the next.
        return sanitizer + QLatin1Char('\n') + reader + QLatin1Char('\n') + wrapper;
    }();
    return text;
}

const QString& readerPageStyle() {
    static const QString text = resourceText(":/reader-page.css");
    return text;
}

namespace {

QString escapeText(QString text) {
    // The ampersand goes first: done last, it would turn the "&lt;" made from "<" into "&amp;lt;".
    // Quotes stay as they are, so the result suits element text, not attribute values.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

std::optional<QJsonObject> jsonObject(const QVariant& value) {
    // A script that yields null or a number instead of JSON text stops here.
    if (value.metaType().id() != QMetaType::QString) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// A JSON number that is a whole number within the exact range of a double.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // 12.0 passes and 12.5 does not. The range test also comes before the cast, which is undefined
    // for a double that qint64 can't hold.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > double(SelectionInfo::maxOffset))
        return std::nullopt;
    return qint64(d);
}

} // namespace

std::optional<Article> Article::decode(const QVariant& value) {
    const auto object = jsonObject(value);
    if (!object) return std::nullopt;
    const QJsonValue title = object->value(QLatin1String("title"));
    const QJsonValue byline = object->value(QLatin1String("byline"));
    const QJsonValue site = object->value(QLatin1String("site"));
    const QJsonValue content = object->value(QLatin1String("content"));
    // A missing key reads as undefined, which is not a string, so it is refused; an empty string
    // is accepted.
    if (!title.isString() || !byline.isString() || !site.isString() || !content.isString())
        return std::nullopt;
    return Article{title.toString(), byline.toString(), site.toString(), content.toString()};
}

std::optional<SelectionInfo> SelectionInfo::decode(const QVariant& value) {
    const auto object = jsonObject(value);
    if (!object) return std::nullopt;
    const auto start = integerOf(object->value(QLatin1String("start")));
    const auto end = integerOf(object->value(QLatin1String("end")));
    const QJsonValue text = object->value(QLatin1String("text"));
    const QJsonValue f = object->value(QLatin1String("f"));
    if (!start || !end || !text.isString() || !f.isDouble()) return std::nullopt;
    if (*start < 0 || *start >= *end) return std::nullopt;
    const double fraction = f.toDouble();
    if (!std::isfinite(fraction)) return std::nullopt;
    SelectionInfo info;
    info.start = *start;
    info.end = *end;
    info.text = text.toString();
    // Both sides count UTF-16 units: a range from 10 to 15 allows at most 5. The subtraction can't
    // overflow, since both offsets lie between 0 and maxOffset.
    if (info.text.size() > info.end - info.start) return std::nullopt;
    info.f = std::clamp(fraction, 0.0, 1.0);
    return info;
}

namespace {
// The content goes in as markup, unescaped, while title, site and byline are escaped. Text inside
// the article element, including the white space between tags, counts towards highlight offsets:
// five units precede the heading, so the title "Tea" covers 5 to 8. Changing that layout shifts
// stored highlights.
QString readerPage(const Article& article, const QString& content) {
    QStringList meta;
    // Blank parts are dropped, so a lone byline gets no separator, and with neither part the
    // paragraph is left out.
    for (const QString& part : {article.site, article.byline}) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) meta.append(escapeText(trimmed));
    }
    const QString metaLine = meta.join(QStringLiteral(" \u00B7 "));
    const QString title = escapeText(article.title);

    QString html;
    html.reserve(content.size() + readerPageStyle().size() + 1024);
    html += QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">\n");
    html += QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
            readerContentSecurityPolicy + QStringLiteral("\">\n");
    html +=
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    html += title;
    html += QStringLiteral("</title>\n<style>") + readerPageStyle() +
            QStringLiteral("</style></head>\n<body>\n  <article id=\"qm-article\">\n    <header><h1>");
    html += title;
    html += QStringLiteral("</h1>");
    if (!metaLine.isEmpty()) html += QStringLiteral("<p>") + metaLine + QStringLiteral("</p>");
    html += QStringLiteral("</header>\n    ");
    html += content;
    html += QStringLiteral("\n  </article>\n</body></html>");
    return html;
}
} // namespace

QString readerHTML(const Article& article) {
    return readerPage(article, article.content);
}

QString readerShellHTML(const Article& article) {
    // A comment node is not text, so the placeholder adds nothing to the offsets. The article's
    // own content is not used here.
    return readerPage(article, QStringLiteral("<!--qm-content-->"));
}

QString readerFillScript(const QString& content) {
    static const QString fill = resourceText(":/reader-fill.js").trimmed();
    // The resource's text is called with the content as its argument, so it has to be an
    // expression that yields a function, without a closing semicolon.
    return fill + QLatin1Char('(') + jsString(content) + QStringLiteral(");\n");
}

QString jsString(const QString& text) {
    // The array supplies the top-level container for a single string: a"b becomes ["a\"b"], and
    // cutting one byte at each end leaves the quoted, escaped literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[" + the string literal + "]"
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

std::optional<QString> jsNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Gives the fewest digits that read back as the same double, such as 0.1, with a point
    // whatever the user's locale.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> jsId(const QUuid& id) {
    if (id.isNull()) return std::nullopt;
    return jsString(uuidText(id));
}

namespace {
std::optional<QString> fractionCall(const char* function, double fraction) {
    if (!std::isfinite(fraction)) return std::nullopt;
    // A finite number out of range is pulled in, so 1.5 is sent as 1. The clamped value is finite,
    // so jsNumber always returns a number to dereference.
    const auto number = jsNumber(std::clamp(fraction, 0.0, 1.0));
    return QString::fromLatin1(function) + QLatin1Char('(') + *number + QStringLiteral(");");
}
std::optional<QString> idCall(const char* function, const QUuid& id) {
    const auto text = jsId(id);
    if (!text) return std::nullopt;
    return QString::fromLatin1(function) + QLatin1Char('(') + *text + QStringLiteral(");");
}
} // namespace

std::optional<QString> qmRestoreCall(double fraction) {
    return fractionCall("qmRestore", fraction);
}
std::optional<QString> qmScrollToCall(double fraction) {
    return fractionCall("qmScrollTo", fraction);
}
std::optional<QString> qmJumpCall(const QUuid& id) {
    return idCall("qmJump", id);
}
std::optional<QString> qmRemoveCall(const QUuid& id) {
    return idCall("qmRemove", id);
}

std::optional<QString> qmHighlightSelectionCall(const QUuid& id, const QString& className) {
    const auto text = jsId(id);
    if (!text) return std::nullopt;
    return QStringLiteral("qmHighlightSelection(") + *text + QStringLiteral(", ") + jsString(className) +
           QStringLiteral(");");
}

std::optional<QString> qmApplyCall(const QUuid& id, qint64 start, qint64 end, const QString& className,
                                   const std::optional<QString>& storedText) {
    const auto text = jsId(id);
    // The same bounds as SelectionInfo::decode, so a range accepted there can be drawn again here.
    if (!text || start < 0 || start >= end || end > SelectionInfo::maxOffset) return std::nullopt;
    QString call = QStringLiteral("qmApply(") + *text + QStringLiteral(", ") + QString::number(start) +
                   QStringLiteral(", ") + QString::number(end) + QStringLiteral(", ") + jsString(className);
    // Without stored text the argument is left out altogether; a stored but empty text is still
    // sent, as "".
    if (storedText) call += QStringLiteral(", ") + jsString(*storedText);
    return call + QStringLiteral(");");
}
