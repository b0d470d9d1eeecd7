#pragma once

#include "RawPdfWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

class Resource;

// Fixture PDFs made by the tests, and PDF resources in the store that point at them.
namespace PdfFixtures {

// $QUILLMERE_TEST_SCRATCH (set by tools/run-tests), else the system's temporary folder.
QString scratchDir();
// Where screenshots go: $QUILLMERE_SCREENSHOT_DIR when set (it outlives the test run), else scratchDir().
QString screenshotDir();
// Writes the raw document as name in the scratch folder; returns its path.
QString writeRaw(const RawPdfWriter& writer, const QString& name);
// A US-Letter document made with QPdfWriter at 72 dpi: each page holds its lines of text, 12 pt, from
// y 72 (top-left origin) down, 16 points apart, at x 72.
QString writeTextPdf(const QString& name, const QList<QStringList>& pages);
// A document of pageCount pages whose page i holds the lines "Page <i+1>" and linesPerPage lines of text.
QString writeNumberedPdf(const QString& name, int pageCount, int linesPerPage = 3);
// Copies path into the library's "PDFs" folder and inserts a PDF resource for it into the main context.
Resource* importPdf(const QString& path, const QString& title = QStringLiteral("Fixture"));

} // namespace PdfFixtures
