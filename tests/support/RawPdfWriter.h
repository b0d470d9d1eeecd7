#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// Writes small PDF files by hand, for fixtures that QPdfWriter cannot make: outlines, link annotations of
// every action kind, crop boxes that do not start at 0,0 and rotated pages. Text uses the standard
// Helvetica font; every coordinate is in PDF user space (origin lower-left).
class RawPdfWriter {
public:
    struct Action {
        enum Kind { None, GoTo, Uri, Launch, JavaScript };
        Kind kind = None;
        int page = 0;       // GoTo: target page index
        double top = -1;    // GoTo: /XYZ top in user space, -1 for /Fit
        QByteArray text;    // Uri: the address; Launch: the file; JavaScript: the script
        bool asDest = true; // GoTo: written as /Dest (true) or as a /GoTo action (false)

        static Action goTo(int page, double top = -1, bool asDest = true) {
            Action a;
            a.kind = GoTo;
            a.page = page;
            a.top = top;
            a.asDest = asDest;
            return a;
        }
        static Action of(Kind kind, const QByteArray& text) {
            Action a;
            a.kind = kind;
            a.text = text;
            return a;
        }
    };
    struct Link {
        QRectF rect; // user space
        Action action;
    };
    struct Page {
        QRectF mediaBox{0, 0, 612, 792};
        std::optional<QRectF> cropBox;
        int rotate = 0;
        QByteArray content; // the page's content stream
        QList<Link> links;
    };
    struct OutlineEntry {
        std::optional<QString> title; // none: the entry has no /Title
        Action action;
        QList<OutlineEntry> children;
    };

    int addPage(const Page& page);
    Page& page(int index) { return m_pages[index]; }
    void setOutline(const QList<OutlineEntry>& top) { m_outline = top; }
    // The font /F1 of every page in place of Helvetica: its dictionary, and objects of its own (font
    // descriptor, glyph procedures) that the dictionary names "@0", "@1", ... for references to them.
    void setFont(const QByteArray& dictionary, const QList<QByteArray>& objects = {}) {
        m_font = dictionary;
        m_fontObjects = objects;
    }
    // A stream object holding data.
    static QByteArray stream(const QByteArray& data);

    QByteArray toPdf() const;
    bool write(const QString& path) const;

    // One line of text: "BT /F1 <size> Tf <x> <y> Td (<text>) Tj ET".
    static QByteArray text(double x, double y, double size, const QByteArray& text);
    // A filled rectangle in the given grey level (0 black, 1 white).
    static QByteArray box(const QRectF& rect, double grey);
    // A US-Letter page with the given lines of text, 14 points apart from y 720 down, at x 72.
    static Page textPage(const QList<QByteArray>& lines, double size = 12);

private:
    QList<Page> m_pages;
    QList<OutlineEntry> m_outline;
    QByteArray m_font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    QList<QByteArray> m_fontObjects;
};
