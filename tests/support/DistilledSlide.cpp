#include "DistilledSlide.h"

#include "PdfFixtures.h"
#include "RawPdfWriter.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace DistilledSlide {

namespace {

// Advance widths of the printable ASCII glyphs, in thousandths of the font size (Arial's metrics).
const int kWidths[] = {278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,
                       556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
                       1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
                       667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
                       222, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
                       556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};

// The font as the distiller kept a printer driver's bitmap font: Type 3, one procedure per glyph (here a
// block for its ink), each glyph's box the whole cell from descent to ascent, but the period's box only
// its dot. Returns the font dictionary and its objects, as RawPdfWriter::setFont takes them.
std::pair<QByteArray, QList<QByteArray>> bitmapFont() {
    QByteArray names, procs, widths;
    QList<QByteArray> objects;
    for (int c = 32; c <= 126; ++c) {
        const int wx = kWidths[c - 32];
        widths += QByteArray::number(wx) + " ";
        const bool letter = std::isalpha(c);
        if (!letter && c != ' ' && c != '.') continue;
        const QByteArray name = c == ' ' ? "space" : c == '.' ? "period" : QByteArray(1, char(c));
        const QByteArray w = QByteArray::number(wx);
        QByteArray proc;
        if (c == '.')
            proc = w + " 0 90 0 190 100 d1 90 0 100 100 re f";
        else if (c == ' ')
            proc = w + " 0 0 -325 " + w + " 1006 d1";
        else
            proc = w + " 0 0 -325 " + w + " 1006 d1 60 0 " + QByteArray::number(wx - 120) + " " +
                   (std::isupper(c) ? "716" : "519") + " re f";
        objects.append(RawPdfWriter::stream(proc));
        names += QByteArray::number(c) + " /" + name + " ";
        procs += "/" + name + " @" + QByteArray::number(objects.size() - 1) + " ";
    }
    return {"<< /Type /Font /Subtype /Type3 /FontBBox [-665 -325 2000 1006] /FontMatrix [0.001 0 0 0.001 0 "
            "0] /CharProcs << " +
                procs + ">> /Encoding << /Type /Encoding /Differences [" + names +
                "] >> /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>",
            objects};
}

} // namespace

double advance(const QByteArray& text) {
    double w = 0;
    for (char c : text)
        w += kWidths[std::clamp(int(c) - 32, 0, 94)];
    return w * kFontSize / 1000;
}

// Writes the slide: its lines as shown, upright or turned a quarter (/Rotate 90, with the text drawn
// running up the unrotated page). Each word is placed on its own, as the distiller did.
QString write(int rotate) {
    RawPdfWriter w;
    w.setFont(bitmapFont().first, bitmapFont().second);
    for (int p = 0; p < 2; ++p) {
        RawPdfWriter::Page page;
        page.rotate = rotate;
        // Shown 792 wide and 612 high either way.
        page.mediaBox = rotate ? QRectF(0, 0, 612, 792) : QRectF(0, 0, 792, 612);
        for (int l = 0; l < kLines.size(); ++l) {
            const double down = kFirstBaseline + l * kLineGap;
            double across = kLeft;
            for (const QByteArray& word : kLines[l].split(' ')) {
                const QByteArray at = rotate ? "0 " + QByteArray::number(kFontSize) + " " +
                                                   QByteArray::number(-kFontSize) + " 0 " +
                                                   QByteArray::number(down) + " " + QByteArray::number(across)
                                             : QByteArray::number(kFontSize) + " 0 0 " +
                                                   QByteArray::number(kFontSize) + " " +
                                                   QByteArray::number(across) + " " +
                                                   QByteArray::number(612 - down);
                page.content += "BT /F1 1 Tf " + at + " Tm (" + word + ") Tj ET\n";
                across += advance(word + " ");
            }
        }
        w.addPage(page);
    }
    return PdfFixtures::writeRaw(w, QStringLiteral("old-producer-slide-%1.pdf").arg(rotate));
}


} // namespace DistilledSlide
