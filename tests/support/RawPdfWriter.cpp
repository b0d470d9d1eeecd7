/*
 * Builds a small PDF file in memory, object by object, and writes it out. Pages, outline and font
 * are stored as plain data, and nothing is serialised until toPdf() runs, which write() calls.
 * There each object gets its number first and its body later, so that bodies can refer to objects
 * that come after them. The static helpers only return content-stream or object text, which the
 * caller puts into a page or the font objects. The byte offsets for the cross-reference table are
 * taken last, while the finished bodies are joined.
 */
#include "RawPdfWriter.h"

#include <QFile>

#include <functional>

namespace {

// Fixed notation, since PDF numbers may not have an exponent: 0.00001 becomes "0.000", not
// "1e-05".
QByteArray num(double v) {
    return QByteArray::number(v, 'f', 3);
}

// In user space y grows upwards, so the rectangle's top() is its lower edge here: QRectF(0, 0,
// 612, 792) gives the corners 0,0 and 612,792.
QByteArray rectArray(const QRectF& r) {
    return "[" + num(r.left()) + " " + num(r.top()) + " " + num(r.right()) + " " + num(r.bottom()) + "]";
}

// A PDF literal string: UTF-16BE with byte-order mark for text outside Latin-1, escaped otherwise.
QByteArray literal(const QByteArray& bytes) {
    QByteArray out = "(";
    for (char c : bytes) {
        // An unescaped parenthesis or backslash could end the string early or change it: a(b) is
        // written as (a\(b\)).
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// One code unit from 128 up turns the whole text into a hex string with four digits per UTF-16
// unit, so a character beyond U+FFFF comes out as its surrogate pair. "é" gives <FEFF00e9>.
QByteArray textString(const QString& s) {
    bool latin = true;
    for (QChar c : s)
        latin = latin && c.unicode() < 128;
    if (latin) return literal(s.toLatin1());
    QByteArray hex = "<FEFF";
    for (QChar c : s)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    return hex + ">";
}

} // namespace

// The index returned is the one that page() and a GoTo action's page take.
int RawPdfWriter::addPage(const Page& page) {
    m_pages.append(page);
    return int(m_pages.size()) - 1;
}

QByteArray RawPdfWriter::text(double x, double y, double size, const QByteArray& text) {
    return "BT /F1 " + num(size) + " Tf " + num(x) + " " + num(y) + " Td " + literal(text) + " Tj ET\n";
}

// Sets the fill colour back to black afterwards, or text drawn later would take on the grey.
QByteArray RawPdfWriter::box(const QRectF& rect, double grey) {
    return num(grey) + " g " + num(rect.x()) + " " + num(rect.y()) + " " + num(rect.width()) + " " +
           num(rect.height()) + " re f 0 g\n";
}

RawPdfWriter::Page RawPdfWriter::textPage(const QList<QByteArray>& lines, double size) {
    Page page;
    double y = 720;
    for (const QByteArray& line : lines) {
        page.content += text(72, y, size, line);
        // The step does not depend on size, and nothing starts a new page: a 53rd line would land
        // at y -8, below the page.
        y -= 14;
    }
    return page;
}

QByteArray RawPdfWriter::stream(const QByteArray& data) {
    // The length counts data alone, not the line end put before endstream.
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray RawPdfWriter::toPdf() const {
    // Object numbers: 1 catalog, 2 pages, 3 font, then per page: page, content; then annotations and
    // outline entries as they come.
    QList<QByteArray> objects; // index + 1 is the object number
    auto reserve = [&objects] {
        objects.append(QByteArray());
        return int(objects.size());
    };
    // These three must stay first and in this order: the page, catalog and trailer texts below
    // name 1 0 R, 2 0 R and 3 0 R outright.
    const int catalog = reserve();
    const int pages = reserve();
    const int font = reserve();
    objects[font - 1] = m_font;
    QList<int> fontObjects;
    for (const QByteArray& object : m_fontObjects) {
        fontObjects.append(reserve());
        objects[fontObjects.last() - 1] = object;
    }
    for (qsizetype i = fontObjects.size() - 1; i >= 0; --i) // "@12" before "@1"
        objects[font - 1].replace("@" + QByteArray::number(i), QByteArray::number(fontObjects[i]) + " 0 R");

    // All page numbers are reserved before any link is written, so a link on the first page can
    // point to the last. With two pages and no font objects they are 4 and 5, and the first
    // content stream is 6.
    QList<int> pageObjects;
    for (int i = 0; i < m_pages.size(); ++i)
        pageObjects.append(reserve());

    auto actionText = [&](const Action& a) -> QByteArray {
        switch (a.kind) {
        case Action::None:
            return {};
        case Action::GoTo: {
            const QByteArray dest = a.top < 0
                                        ? "[" + QByteArray::number(pageObjects.value(a.page)) + " 0 R /Fit]"
                                        : "[" + QByteArray::number(pageObjects.value(a.page)) +
                                              " 0 R /XYZ 120 " + num(a.top) + " null]";
            return a.asDest ? "/Dest " + dest : "/A << /S /GoTo /D " + dest + " >>";
        }
        case Action::Uri:
            return "/A << /S /URI /URI " + literal(a.text) + " >>";
        case Action::Launch:
            return "/A << /S /Launch /F " + literal(a.text) + " >>";
        case Action::JavaScript:
            return "/A << /S /JavaScript /JS " + literal(a.text) + " >>";
        }
        return {};
    };

    for (int i = 0; i < m_pages.size(); ++i) {
        const Page& p = m_pages[i];
        const int content = reserve();
        objects[content - 1] = stream(p.content);
        QByteArray annots;
        for (const Link& link : p.links) {
            const int annot = reserve();
            objects[annot - 1] = "<< /Type /Annot /Subtype /Link /Rect " + rectArray(link.rect) +
                                 " /Border [0 0 0] " + actionText(link.action) + " >>";
            annots += QByteArray::number(annot) + " 0 R ";
        }
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox " + rectArray(p.mediaBox);
        if (p.cropBox) dict += " /CropBox " + rectArray(*p.cropBox);
        if (p.rotate) dict += " /Rotate " + QByteArray::number(p.rotate);
        dict += " /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R";
        if (!annots.isEmpty()) dict += " /Annots [" + annots + "]";
        objects[pageObjects[i] - 1] = dict + " >>";
    }

    QByteArray kids;
    for (int obj : pageObjects)
        kids += QByteArray::number(obj) + " 0 R ";
    objects[pages - 1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(m_pages.size()) + " >>";

    QByteArray catalogDict = "<< /Type /Catalog /Pages 2 0 R";
    // An empty outline gets no object at all; first() and last() below need at least one entry.
    if (!m_outline.isEmpty()) {
        const int root = reserve();
        // Writes the entries of one level; returns their object numbers.
        std::function<QList<int>(const QList<OutlineEntry>&, int)> writeLevel =
            [&](const QList<OutlineEntry>& entries, int parent) {
                // A whole level is numbered before its first entry is written, because /Next
                // points forward. Children are numbered during the recursion, so they come after
                // all entries of their parent's level.
                QList<int> numbers;
                for (int i = 0; i < entries.size(); ++i)
                    numbers.append(reserve());
                for (int i = 0; i < entries.size(); ++i) {
                    const OutlineEntry& e = entries[i];
                    QByteArray d = "<< /Parent " + QByteArray::number(parent) + " 0 R";
                    if (e.title) d += " /Title " + textString(*e.title);
                    if (i > 0) d += " /Prev " + QByteArray::number(numbers[i - 1]) + " 0 R";
                    if (i + 1 < entries.size()) d += " /Next " + QByteArray::number(numbers[i + 1]) + " 0 R";
                    const QList<int> children = writeLevel(e.children, numbers[i]);
                    if (!children.isEmpty()) {
                        d += " /First " + QByteArray::number(children.first()) + " 0 R /Last " +
                             QByteArray::number(children.last()) + " 0 R /Count " +
                             QByteArray::number(children.size());
                    }
                    d += " " + actionText(e.action) + " >>";
                    objects[numbers[i] - 1] = d;
                }
                return numbers;
            };
        const QList<int> top = writeLevel(m_outline, root);
        objects[root - 1] = "<< /Type /Outlines /First " + QByteArray::number(top.first()) + " 0 R /Last " +
                            QByteArray::number(top.last()) + " 0 R /Count " + QByteArray::number(top.size()) +
                            " >>";
        catalogDict += " /Outlines " + QByteArray::number(root) + " 0 R";
    }
    objects[catalog - 1] = catalogDict + " >>";

    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at its "N 0 obj" line. The header is
        // 15 bytes long, so object 1 is listed as 0000000015.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the head of the free list, hence one more than there are objects. Each entry must
    // be exactly 20 bytes, which is why a space stands before the line end.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool RawPdfWriter::write(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray data = toPdf();
    return file.write(data) == data.size();
}
