// AppState::addSnip: the snip image, its record, its notes line and its text recognition.
#include "app/AppState.h"

#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/NotesFormat.h"
#include "model/Store.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

namespace {

void snipFailed(AppState& app) {
    app.showToast(QStringLiteral("Could not capture snip"), QStringLiteral("exclamationmark.triangle.fill"));
}

} // namespace

// Works from the file outwards: PNG bytes, then the file, the record, the notes line and last the
// text recognition. Any failure up to the record's insertion shows the toast and leaves the notes
// untouched.
void AppState::addSnip(std::optional<QImage> image) {
    Resource* resource = openResource();
    ModelContext* context = mainContext();
    if (!resource || !context || !image || image->isNull()) return snipFailed(*this);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "PNG") || png.isEmpty()) return snipFailed(*this);

    const QString fileName = newDataFileName(QStringLiteral(".png"));
    QSaveFile file(snipsFolderURL() + QLatin1Char('/') + fileName);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves no partial image under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return snipFailed(*this);

    const std::optional<Anchor> anchor =
        bridge() && bridge()->currentAnchor ? bridge()->currentAnchor() : std::nullopt;
    auto* snip = new Snip(fileName, anchor);
    // A refused record is still owned here; it is deleted along with its file so that no image
    // stays behind without a record.
    if (!context->insert(snip)) {
        delete snip;
        QFile::remove(snipsFolderURL() + QLatin1Char('/') + fileName);
        return snipFailed(*this);
    }
    snip->setResource(resource);
    notes()->insert(NotesFormat::snipLine(resource->notes(), fileName, anchor), resource);
    showToast(QStringLiteral("Snip added to notes"), QStringLiteral("camera.viewfinder"));

    // The record is found again by id: a snip deleted meanwhile is left alone.
    const QUuid id = snip->id();
    // Captures the id instead of the pointer, because recognition may finish after the snip is
    // gone.
    auto finish = [id](const QString& text) {
        ModelContext* context = mainContext();
        Snip* target = context ? context->find<Snip>(id) : nullptr;
        if (!target) return;
        target->setOcrText(text);
        target->setOcrDone(true);
    };
    // Without a recognizer the snip is still marked done, with empty text.
    if (recognizeText)
        recognizeText(*image, this, finish);
    else
        finish(QString());
}
