/*
 * Converts highlight rectangles to and from the JSON text a Highlight holds, and picks the colour
 * they are drawn in. Reading takes two steps: decodePDFRects only checks that the text is an array
 * of arrays of numbers, and pdfRectEntry then checks one such array against a document's page
 * count. Malformed text therefore discards the whole list, while an entry with the wrong number of
 * values or a page out of range is refused on its own.
 */
#include "viewers/pdf/PDFHighlightRects.h"

#include "model/Models.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

QString encodePDFRects(const QList<PDFRectEntry>& entries) {
    QJsonArray all;
    for (const PDFRectEntry& e : entries) {
        const double values[5] = {double(e.page), e.rect.x(), e.rect.y(), e.rect.width(), e.rect.height()};
        QJsonArray one;
        for (double v : values) {
            if (!std::isfinite(v)) return QString();
            one.append(v);
        }
        all.append(one);
    }
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

QList<QList<double>> decodePDFRects(const QString& text) {
    if (text.isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QList<QList<double>> out;
    for (const QJsonValue& entry : doc.array()) {
        if (!entry.isArray()) return {};
        QList<double> numbers;
        for (const QJsonValue& v : entry.toArray()) {
            if (!v.isDouble()) return {};
            numbers.append(v.toDouble());
        }
        out.append(numbers);
    }
    return out;
}

QList<QList<double>> decodePDFRects(const Highlight* highlight) {
    return highlight ? decodePDFRects(highlight->pdfRects()) : QList<QList<double>>();
}

std::optional<PDFRectEntry> pdfRectEntry(const QList<double>& numbers, int pageCount) {
    if (numbers.size() != 5) return std::nullopt;
    for (double v : numbers) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    // The range is tested while page is still a double, because casting an out-of-range double to
    // int is undefined. With pageCount 3, 2.9 becomes page 2, 3.0 is refused and -0.5 becomes page
    // 0.
    const double page = std::trunc(numbers[0]);
    if (page < 0 || page >= double(pageCount) || page > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return PDFRectEntry{int(page), QRectF(numbers[1], numbers[2], numbers[3], numbers[4])};
}

QColor pdfHighlightColor(const QString& categoryRaw) {
    QColor c;
    if (categoryRaw == QLatin1String("confusing"))
        c = QColor(255, 45, 85); // pink
    else if (categoryRaw == QLatin1String("example"))
        c = QColor(0, 122, 255); // blue
    else
        c = QColor(255, 204, 0); // yellow
    c.setAlphaF(0.45f);
    return c;
}
