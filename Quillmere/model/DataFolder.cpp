/*
 * Finds and creates the data folder and its subfolders, and copies, resolves and removes the files
 * kept there. Records hold bare file names, never paths, so each name is checked before it is
 * joined to a folder. The folder paths are worked out at first use and then stay fixed for the
 * process. deleteFiles() ties the parts together by removing a resource's PDF and its snip images.
 */
#include "model/DataFolder.h"

#include "model/Models.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <mutex>

QString dataFolderURL() {
    static const QString folder = [] {
        QString path;
        const QByteArray home = qgetenv("QUILLMERE_HOME");
        if (!home.isEmpty()) {
            // A relative value is resolved against the directory that is current at the first
            // call; later directory changes have no effect.
            path = QDir::current().absoluteFilePath(QString::fromLocal8Bit(home));
        } else {
            const QStringList base = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
            path = QDir(base.value(0, QDir::homePath() + QStringLiteral("/.local/share")))
                       .absoluteFilePath(QStringLiteral("Quillmere"));
        }
        QDir().mkpath(path);
        // Cleaning drops a trailing slash, so callers can append "/" and a name.
        return QDir::cleanPath(path);
    }();
    return folder;
}

QString makeDataSubfolder(const QString& name) {
    const QString path = dataFolderURL() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

QString pdfsFolderURL() {
    static const QString folder = makeDataSubfolder(QStringLiteral("PDFs"));
    return folder;
}

QString snipsFolderURL() {
    static const QString folder = makeDataSubfolder(QStringLiteral("Snips"));
    return folder;
}

QString newDataFileName(const QString& extension) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + extension;
}

bool isBareFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

QString dataFilePath(const QString& folder, const QString& name) {
    if (!isBareFileName(name)) return {};
    return folder + QLatin1Char('/') + name;
}

namespace {
// Stricter than isBareFileName(), which lets a backslash through.
bool isSnipName(const QString& name) {
    return isBareFileName(name) && !name.contains(QLatin1Char('\\'));
}
} // namespace

std::optional<QString> snipFilePath(const QString& fileName) {
    if (!isSnipName(fileName)) return std::nullopt;
    const QFileInfo info(snipsFolderURL() + QLatin1Char('/') + fileName);
    // The target of a link, resolved, must itself be a regular file inside the folder.
    const QString resolved = info.canonicalFilePath();
    // The canonical path is empty when the file is missing or a link points nowhere.
    if (resolved.isEmpty()) return std::nullopt;
    const QString folder = QFileInfo(snipsFolderURL()).canonicalFilePath();
    // The added slash keeps a sibling folder whose name merely begins with "Snips" from matching.
    if (folder.isEmpty() || !resolved.startsWith(folder + QLatin1Char('/'))) return std::nullopt;
    if (!QFileInfo(resolved).isFile()) return std::nullopt;
    return resolved;
}

bool removeSnipFile(const QString& fileName) {
    if (!isSnipName(fileName)) return false;
    const QString path = snipsFolderURL() + QLatin1Char('/') + fileName;
    const QFileInfo info(path);
    // isFile() follows links, so a link to nothing or to a folder is recognised only by
    // isSymLink(). A real folder fails both tests and is left alone.
    if (!info.isSymLink() && !info.isFile()) return false;
    return QFile::remove(path);
}

QString copyPDFIntoLibrary(const QString& sourcePath, QString* error) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error) *error = source.errorString();
        return {};
    }
    const QString name = newDataFileName(QStringLiteral(".pdf"));
    // Written through a temporary file and renamed at the end, so a failed copy leaves nothing.
    QSaveFile target(pdfsFolderURL() + QLatin1Char('/') + name);
    if (!target.open(QIODevice::WriteOnly)) {
        if (error) *error = target.errorString();
        return {};
    }
    QByteArray chunk;
    // Copies up to 1 MiB at a time. read() returns an empty array both at the end and on failure,
    // which is why the source's error is checked after the loop.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            if (error) *error = target.errorString();
            target.cancelWriting();
            return {};
        }
    }
    if (source.error() != QFileDevice::NoError) {
        if (error) *error = source.errorString();
        target.cancelWriting();
        return {};
    }
    // The file gets its final name only here; returning earlier discards the temporary one.
    if (!target.commit()) {
        if (error) *error = target.errorString();
        return {};
    }
    return name;
}

namespace {
void removeDataFile(const QString& folder, const QString& name) {
    const QString path = dataFilePath(folder, name);
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    if (info.isFile() || info.isSymLink()) QFile::remove(path);
}
} // namespace

// The names are read through the resource and its snips, so call this while the snips are still
// linked to it.
void deleteFiles(const Resource* resource) {
    if (!resource) return;
    if (const auto name = resource->fileName()) removeDataFile(pdfsFolderURL(), *name);
    for (const Snip* snip : resource->snips())
        removeSnipFile(snip->fileName());
}
