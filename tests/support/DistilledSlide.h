#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A slide as an old PostScript distiller made them from a presentation: the page turned a quarter by
// /Rotate 90 with the text drawn running up the unrotated page, every word a text object of its own, and
// the printer driver's bitmap font kept as a Type 3 font whose glyph boxes span the whole cell from
// descent to ascent (taller than the line spacing, so a line's box reaches into the lines around it),
// except the period's, which is only its dot. Positions are as the slide is shown (792 by 612, y down).
namespace DistilledSlide {

inline constexpr double kFontSize = 24;
inline constexpr double kLineGap = 26;        // baseline to baseline; a glyph box is 1.33 times the size
inline constexpr double kLeft = 60;           // where the lines start
inline constexpr double kFirstBaseline = 120; // of the first line
// The second line is shorter than the first and ends with a period.
inline const QList<QByteArray> kLines{"Classes may implement several interfaces and extend one",
                                      "to implement interfaces.", "The third line is as long as the first one"};

// The advance of a text in the slide's font and size.
double advance(const QByteArray& text);
// Writes the slide's two pages, turned (rotate 90) or upright (rotate 0, for comparison), into the test's
// scratch folder; returns the file's path.
QString write(int rotate);

} // namespace DistilledSlide
