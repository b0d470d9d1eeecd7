/*
 * Turns a reading theme into its stored string, its menu title and a 3x4 colour matrix that
 * recolours single colours or whole images. forTheme() builds the matrix by chaining simple steps
 * with after(), so a theme costs one pass per pixel however many steps it has. map() works in
 * floating point on one colour, while apply() does the same sum on 8-bit pixels through integer
 * tables.
 */
#include "viewers/pdf/PDFTheme.h"

#include <algorithm>
#include <array>
#include <cmath>

QString rawValue(PDFTheme theme) {
    switch (theme) {
    case PDFTheme::auto_:
        return QStringLiteral("auto");
    case PDFTheme::sepia:
        return QStringLiteral("sepia");
    case PDFTheme::dark:
        return QStringLiteral("dark");
    }
    // Reached when the value is none of the enumerators, for instance after a cast from an
    // integer.
    return QStringLiteral("auto");
}

std::optional<PDFTheme> pdfThemeFromRaw(const QString& raw) {
    for (PDFTheme t : allPDFThemes()) {
        // Compares with rawValue(), so the two directions cannot drift apart. Unlike
        // pdfThemeFromStored(), an unknown string gives nullopt instead of a default.
        if (rawValue(t) == raw) return t;
    }
    return std::nullopt;
}

PDFTheme pdfThemeFromStored(const QString& raw) {
    if (raw == QLatin1String("sepia")) return PDFTheme::sepia;
    if (raw == QLatin1String("dark")) return PDFTheme::dark;
    return PDFTheme::auto_;
}

QString label(PDFTheme theme) {
    switch (theme) {
    case PDFTheme::auto_:
        return QStringLiteral("Original");
    case PDFTheme::sepia:
        return QStringLiteral("Sepia");
    case PDFTheme::dark:
        return QStringLiteral("Dark");
    }
    return QStringLiteral("Original");
}

QList<PDFTheme> allPDFThemes() {
    return {PDFTheme::auto_, PDFTheme::sepia, PDFTheme::dark};
}

PDFColorMatrix::PDFColorMatrix() {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
    }
}

PDFColorMatrix PDFColorMatrix::scale(double r, double g, double b, double biasR, double biasG, double biasB) {
    PDFColorMatrix x;
    x.m[0][0] = r;
    x.m[1][1] = g;
    x.m[2][2] = b;
    x.m[0][3] = biasR;
    x.m[1][3] = biasG;
    x.m[2][3] = biasB;
    return x;
}

PDFColorMatrix PDFColorMatrix::invert() {
    return scale(-1, -1, -1, 1, 1, 1);
}

PDFColorMatrix PDFColorMatrix::hueRotation(double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    PDFColorMatrix x;
    // The rows sum to 1 at whatever angle, since the cosine and sine terms cancel, so greys keep
    // their value. At angle 0 the matrix is the identity.
    const double rows[3][3] = {
        {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928},
        {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283},
        {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072},
    };
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            x.m[r][k] = rows[r][k];
        x.m[r][3] = 0;
    }
    return x;
}

PDFColorMatrix PDFColorMatrix::forTheme(PDFTheme theme) {
    switch (theme) {
    case PDFTheme::auto_:
        return identity();
    case PDFTheme::sepia:
        return scale(0.98, 0.92, 0.78);
    case PDFTheme::dark:
        // Reads from right to left: invert, turn the hue, then compress. White goes 1, 0, 0 and
        // ends at (0.11, 0.11, 0.12); black goes 0, 1, 1 and ends at (0.91, 0.91, 0.92). The half
        // turn brings hues back near their side after the inversion.
        return scale(0.8, 0.8, 0.8, 0.11, 0.11, 0.12).after(hueRotation(M_PI)).after(invert());
    }
    return identity();
}

PDFColorMatrix PDFColorMatrix::after(const PDFColorMatrix& first) const {
    PDFColorMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The bias column also takes this matrix's own bias. Scaling by 0.8 with bias 0.11
            // after an inversion gives 0.11 + 0.8 * 1 = 0.91.
            double v = c == 3 ? m[r][3] : 0.0;
            for (int k = 0; k < 3; ++k)
                v += m[r][k] * first.m[k][c];
            out.m[r][c] = v;
        }
    }
    return out;
}

bool PDFColorMatrix::isIdentity() const {
    return *this == PDFColorMatrix();
}

bool operator==(const PDFColorMatrix& a, const PDFColorMatrix& b) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Composed matrices carry rounding errors, so entries within 1e-9 count as equal.
            if (std::abs(a.m[r][c] - b.m[r][c]) > 1e-9) return false;
        }
    }
    return true;
}

QColor PDFColorMatrix::map(const QColor& color) const {
    const double in[3] = {color.redF(), color.greenF(), color.blueF()};
    double out[3];
    for (int r = 0; r < 3; ++r) {
        const double v = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2] + m[r][3];
        // Clamping happens on the final result, not between composed steps, so a step may pass
        // through values outside 0...1.
        out[r] = std::clamp(v, 0.0, 1.0);
    }
    return QColor::fromRgbF(float(out[0]), float(out[1]), float(out[2]), color.alphaF());
}

QRgb PDFColorMatrix::map(QRgb rgb) const {
    const QColor c = map(QColor::fromRgba(rgb));
    return c.rgba();
}

void PDFColorMatrix::apply(QImage& image) const {
    // The identity leaves the pixels and the image's format as they are.
    if (isIdentity() || image.isNull()) return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Fixed point 16.16: lut[out][in][v] = m[out][in] * v, summed with the bias.
    std::array<std::array<std::array<int, 256>, 3>, 3> lut;
    int bias[3];
    for (int o = 0; o < 3; ++o) {
        for (int i = 0; i < 3; ++i) {
            for (int v = 0; v < 256; ++v)
                lut[o][i][v] = int(std::lround(m[o][i] * v * 65536.0));
        }
        // The added 32768 is one half in 16.16, so the shift in channel() rounds to nearest: blue
        // 255 under sepia is 198.9 and becomes 199.
        bias[o] = int(std::lround(m[o][3] * 255.0 * 65536.0)) + 32768;
    }
    auto channel = [](int v) { return std::clamp(v >> 16, 0, 255); };
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        // The non-const scanLine() detaches shared data, so other QImage copies keep their pixels.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int nr = channel(lut[0][0][r] + lut[0][1][g] + lut[0][2][b] + bias[0]);
            const int ng = channel(lut[1][0][r] + lut[1][1][g] + lut[1][2][b] + bias[1]);
            const int nb = channel(lut[2][0][r] + lut[2][1][g] + lut[2][2][b] + bias[2]);
            line[x] = qRgba(nr, ng, nb, qAlpha(p));
        }
    }
}

// Callers still have to run the result through the theme's matrix. Grey 0.93 becomes about (0.166,
// 0.166, 0.176) in dark, a little lighter than a white page at 0.11; grey 0.86 becomes about
// (0.84, 0.79, 0.67) in sepia.
QColor pdfThemeBackground(PDFTheme theme, const QColor& underPage) {
    switch (theme) {
    case PDFTheme::auto_:
        return underPage;
    case PDFTheme::sepia:
        return QColor::fromRgbF(0.86f, 0.86f, 0.86f);
    case PDFTheme::dark:
        return QColor::fromRgbF(0.93f, 0.93f, 0.93f);
    }
    return underPage;
}
