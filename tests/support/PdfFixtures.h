#pragma once

#include "RawPdfWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

class Resource;

// Fixture PDFs made by the tests, and PDF resources in the store that point at them.
namespace PdfFixtures {

// The test program's private folder (QuillmereTest::privateDir()).
QString scratchDir();
// QuillmereTest::screenshotDir().
QString screenshotDir();
// Writes the raw document as name in the scratch folder; returns its path.
QString writeRaw(const RawPdfWriter& writer, const QString& name);
// A US-Letter document made with QPdfWriter at 72 dpi: each page holds its lines of text, 12 pt, from
// y 72 (top-left origin) down, 16 points apart, at x 72.
QString writeTextPdf(const QString& name, const QList<QStringList>& pages);
// A document of pageCount pages whose page i holds the lines "Page <i+1>" and linesPerPage lines of text.
QString writeNumberedPdf(const QString& name, int pageCount, int linesPerPage = 3);
// The GNU Libtasn1 manual from its Debian package; where that is not installed, an 8-page stand-in of
// the same file name in the scratch folder.
QString manualPdf();
// Copies path into the library's "PDFs" folder and inserts a PDF resource for it into the main context.
Resource* importPdf(const QString& path, const QString& title = QStringLiteral("Fixture"));

} // namespace PdfFixtures
