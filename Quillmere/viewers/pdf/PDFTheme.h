#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// Reading themes of the PDF viewer; the raw value is what Resource::pdfTheme stores. auto_ is "auto"
// (the keyword cannot be a name).
enum class PDFTheme { auto_, sepia, dark };

QString rawValue(PDFTheme theme);
std::optional<PDFTheme> pdfThemeFromRaw(const QString& raw);
// How the controller reads a stored value: anything but "sepia" and "dark" is auto_.
PDFTheme pdfThemeFromStored(const QString& raw);
QString label(PDFTheme theme); // "Original", "Sepia", "Dark"
QList<PDFTheme> allPDFThemes();

// One affine colour transform over RGB (alpha untouched): out = m * (r, g, b) + bias, clamped to 0...1.
// The sepia tint is one colour matrix; the dark theme's invert, half-turn hue rotation and colour matrix
// compose into one as well, so pages, overlays and background all pass through the same transform.
class PDFColorMatrix {
public:
    PDFColorMatrix(); // identity
    static PDFColorMatrix identity() { return {}; }
    static PDFColorMatrix scale(double r, double g, double b, double biasR = 0, double biasG = 0,
                                double biasB = 0);
    static PDFColorMatrix invert();
    static PDFColorMatrix hueRotation(double radians); // luminance-preserving, weights 0.213, 0.715, 0.072
    static PDFColorMatrix forTheme(PDFTheme theme);

    // This after first: first is applied first.
    PDFColorMatrix after(const PDFColorMatrix& first) const;
    bool isIdentity() const;

    QColor map(const QColor& color) const;
    QRgb map(QRgb rgb) const; // unpremultiplied
    // Applies the transform in place to an opaque image (Format_RGB32 or Format_ARGB32_Premultiplied with
    // alpha 255); other formats are converted first.
    void apply(QImage& image) const;

    double at(int row, int column) const { return m[row][column]; } // column 3 is the bias
    friend bool operator==(const PDFColorMatrix& a, const PDFColorMatrix& b);

private:
    double m[3][4];
};

// The colour around the pages for a theme, before the theme's transform: auto_ the palette's under-page
// colour, sepia grey 0.86, dark grey 0.93.
QColor pdfThemeBackground(PDFTheme theme, const QColor& underPage);
