/*
 * Creates PDFs in the test's scratch folder, either through RawPdfWriter or through Qt's
 * QPdfWriter, and can register a PDF as a resource in the store. The writers return a path, which
 * importPdf() takes.
 */
#include "PdfFixtures.h"
#include "TestEnvironment.h"

#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace PdfFixtures {

QString scratchDir() {
    return QuillmereTest::privateDir();
}

QString screenshotDir() {
    return QuillmereTest::screenshotDir();
}

QString writeRaw(const RawPdfWriter& writer, const QString& name) {
    const QString path = scratchDir() + QLatin1Char('/') + name;
    // An empty string tells the caller that writing failed.
    return writer.write(path) ? path : QString();
}

QString writeTextPdf(const QString& name, const QList<QStringList>& pages) {
    const QString path = scratchDir() + QLatin1Char('/') + name;
    QPdfWriter writer(path);
    // At 72 dpi one painter unit is one point, so the 12 pixel font is 12 pt and baselines fall at
    // 72, 88, 104. Lines are neither wrapped nor moved to a new page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    // PDFium reads QPdfWriter's DejaVu Sans glyphs as one line each; the serif face reads as written.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(12);
    p.setFont(font);
    for (int i = 0; i < pages.size(); ++i) {
        // The writer starts with a page open, so a new one is begun only between pages; an empty
        // list still gives one blank page.
        if (i > 0) writer.newPage();
        double y = 72;
        for (const QString& line : pages[i]) {
            p.drawText(QPointF(72, y), line);
            y += 16;
        }
    }
    p.end();
    return path;
}

QString writeNumberedPdf(const QString& name, int pageCount, int linesPerPage) {
    RawPdfWriter writer;
    for (int i = 0; i < pageCount; ++i) {
        QList<QByteArray> lines{"Page " + QByteArray::number(i + 1)};
        for (int k = 0; k < linesPerPage; ++k)
            lines.append("Line " + QByteArray::number(k + 1) + " of page " + QByteArray::number(i + 1) +
                         " holds some ordinary words to read.");
        writer.addPage(RawPdfWriter::textPage(lines));
    }
    return writeRaw(writer, name);
}

QString manualPdf() {
    const QString manual = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
    // The page count depends on which document is found, so read it from the file instead of
    // assuming 8.
    if (QFile::exists(manual)) return manual;
    return writeNumberedPdf(QStringLiteral("libtasn1.pdf"), 8);
}

Resource* importPdf(const QString& path, const QString& title) {
    const QString name = copyPDFIntoLibrary(path);
    if (name.isEmpty()) return nullptr;
    auto* resource = new Resource(title, ResourceKind::pdf);
    // Stores the name the library copy was given, not the source path. If there is no context or
    // the insert fails, the resource is deleted here and the caller gets null.
    resource->setFileName(name);
    if (!mainContext() || !mainContext()->insert(resource)) {
        delete resource;
        return nullptr;
    }
    return resource;
}

} // namespace PdfFixtures
