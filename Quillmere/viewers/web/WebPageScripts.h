#pragma once

#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

// The page side of the web viewer: the page script injected into every main-frame document, the
// extraction wrapper evaluated after the Readability and DOMPurify libraries, and the reader page.
// All of it runs in the application world of the page (QWebEngineScript::ApplicationWorld).
//
// Highlight offsets count UTF-16 code units over the container text: the data of every text node
// under the element with id "qm-article" (the document body when there is none), in document order.

// The decoded extraction result; every key is required.
struct Article {
    QString title;
    QString byline;
    QString site;
    QString content; // already sanitised by DOMPurify in the page

    // The wrapper's JSON text; none for anything but an object with the four text keys.
    static std::optional<Article> decode(const QVariant& value);
};

// The decoded result of qmHighlightSelection; every key is required. start and end are integers with
// 0 <= start < end <= maxOffset, f is a finite fraction (clamped to 0...1) and the trimmed text is no
// longer than the range it came from; anything else is refused.
struct SelectionInfo {
    static constexpr qint64 maxOffset = qint64(1) << 53; // exact in a JavaScript number
    qint64 start = 0;
    qint64 end = 0;
    QString text;
    double f = 0;

    static std::optional<SelectionInfo> decode(const QVariant& value);
};

// The page side's texts, read from the application's resources once (Quillmere/resources): empty when a
// resource is missing.
// The injected page script (message handler "qmweb", the six page functions, the mark styles).
const QString& pageScript();
// Appended to the libraries' text; begins with a semicolon, yields JSON text or null.
const QString& readerWrapperScript();
// DOMPurify, Readability and the wrapper, in the order they are evaluated; empty when any is missing.
const QString& readerExtractionScript();
// The reader page's style sheet (the text between <style> and </style>).
const QString& readerPageStyle();
// The reader page's Content-Security-Policy: no script, frame, object, base or form.
extern const QString readerContentSecurityPolicy;

// The HTML text of the reader page for an article.
QString readerHTML(const Article& article);

// The reader page is loaded in two parts: readerShellHTML, the page with a placeholder comment where the
// content goes (small, so the engine takes it as a data URL of any article's size), and readerFillScript,
// run once as the shell's document is ready, which parses the content in place of the placeholder. The
// document that results has the same container text as readerHTML, and its images delay the load.
QString readerShellHTML(const Article& article);
QString readerFillScript(const QString& content);

// Longest text the bridge receives from a sel message, cut at a grapheme boundary. The page sends one
// unit more, which decides whether the boundary at the limit is one.
inline constexpr int maxSelectionMessageLength = 4000;

// Values as they are written into evaluated scripts: always JSON; none when the value cannot be sent
// (a non-finite number, a null id).
QString jsString(const QString& text);
std::optional<QString> jsNumber(double value);
std::optional<QString> jsId(const QUuid& id);
// The canonical upper-case 36-character text of a UUID.
QString uuidText(const QUuid& id);

// Calls of the page functions; none when an argument cannot be sent.
std::optional<QString> qmRestoreCall(double fraction);
std::optional<QString> qmScrollToCall(double fraction);
std::optional<QString> qmJumpCall(const QUuid& id);
std::optional<QString> qmRemoveCall(const QUuid& id);
std::optional<QString> qmHighlightSelectionCall(const QUuid& id, const QString& className);
// With the highlight's stored text, the page draws it only where that text still stands (at its offsets
// or near them); without, at the offsets whatever they hold.
std::optional<QString> qmApplyCall(const QUuid& id, qint64 start, qint64 end, const QString& className,
                                   const std::optional<QString>& storedText = std::nullopt);
