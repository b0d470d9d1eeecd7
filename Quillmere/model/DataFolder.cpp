/*
 * Works out where PDFs and snip images live, turns the file names held by records into paths, and
 * copies, removes and sweeps those files. The folder paths are computed once and shared; records
 * carry only bare names, which are checked before a path is built from them. Removal that follows
 * a record's deletion is queued with ModelContext::afterSave, so the file outlives its record and
 * not the reverse. namedDataFiles and removeOrphanedDataFiles work as a pair: the first collects
 * what is still in use, the second removes old files outside that set.
 */
#include "model/DataFolder.h"

#include "model/Models.h"
#include "model/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString dataFolderURL() {
    // Initialised by a lambda that runs once, even when several threads make the first call
    // together.
    static const QString folder = [] {
        QString path;
        const QByteArray home = qgetenv("QUILLMERE_HOME");
        if (!home.isEmpty()) {
            // A relative value is taken from the working directory at the first call: "data" with
            // /tmp current gives /tmp/data, and a later change of directory does not move it.
            path = QDir::current().absoluteFilePath(QString::fromLocal8Bit(home));
        } else {
            const QStringList base = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
            path = QDir(base.value(0, QDir::homePath() + QStringLiteral("/.local/share")))
                       .absoluteFilePath(QStringLiteral("Quillmere"));
        }
        // The result is not checked, so a folder that cannot be made shows up only when a later
        // file operation fails.
        QDir().mkpath(path);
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
    // Upper case matters: the pattern in removeOrphanedDataFiles matches only 0-9 and A-F. The
    // extension is added after toUpper and stays lower case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + extension;
}

bool isBareFileName(const QString& name) {
    // NUL is refused because native file calls end a path there. A backslash passes here, but not
    // in isSnipName.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

QString dataFilePath(const QString& folder, const QString& name) {
    if (!isBareFileName(name)) return {};
    return folder + QLatin1Char('/') + name;
}

namespace {
bool isSnipName(const QString& name) {
    return isBareFileName(name) && !name.contains(QLatin1Char('\\'));
}
} // namespace

std::optional<QString> snipFilePath(const QString& fileName) {
    if (!isSnipName(fileName)) return std::nullopt;
    const QFileInfo info(snipsFolderURL() + QLatin1Char('/') + fileName);
    // The target of a link, resolved, must itself be a regular file inside the folder.
    const QString resolved = info.canonicalFilePath();
    // The canonical path is empty for a missing file and for a link whose target is gone.
    if (resolved.isEmpty()) return std::nullopt;
    // The folder is resolved as well: if the data folder lies behind a link, a resolved file would
    // never start with the unresolved folder path.
    const QString folder = QFileInfo(snipsFolderURL()).canonicalFilePath();
    // The added slash keeps a sibling out: without it "/d/Snips2/a.png" would pass as being inside
    // "/d/Snips".
    if (folder.isEmpty() || !resolved.startsWith(folder + QLatin1Char('/'))) return std::nullopt;
    if (!QFileInfo(resolved).isFile()) return std::nullopt;
    return resolved;
}

bool removeSnipFile(const QString& fileName) {
    if (!isSnipName(fileName)) return false;
    const QString path = snipsFolderURL() + QLatin1Char('/') + fileName;
    const QFileInfo info(path);
    // isFile follows links, so a link to a missing target needs the isSymLink test. A real folder
    // fails both and is left alone.
    if (!info.isSymLink() && !info.isFile()) return false;
    return QFile::remove(path);
}

QString copyPDFIntoLibrary(const QString& sourcePath, QString* error) {
    // Opened without waiting (a named pipe would block the open until a writer comes) and read only when
    // what was opened is a regular file, whatever stood at the path when it was looked at.
    const int fd =
        ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is read at once, before another call can overwrite it.
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    // Until source takes the descriptor over, each early return has to close it by hand.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        if (error) *error = QStringLiteral("not a regular file");
        return {};
    }
    QFile source;
    // On success source owns fd and closes it when it goes out of scope; on failure it is still
    // ours to close.
    if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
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
    // Reads up to 1 MiB at a time, so memory use does not grow with the PDF. An empty chunk means
    // either the end or a read error; the check after the loop tells them apart.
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
    // Buffered data may reach the disk only here, so a full disk can still fail at this point. The
    // name is returned only once the complete file stands under it.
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

// Removes at once, without waiting for a save; deleteResourceAndFiles is the one that waits.
void deleteFiles(const Resource* resource) {
    if (!resource) return;
    if (const auto name = resource->fileName()) removeDataFile(pdfsFolderURL(), *name);
    for (const Snip* snip : resource->snips())
        removeSnipFile(snip->fileName());
}

void deleteResourceAndFiles(Resource* resource, ModelContext* context) {
    if (!resource || !context) return;
    // The names are taken first: the delete rules empty the snip list.
    const std::optional<QString> pdf = resource->fileName();
    QStringList snips;
    for (const Snip* snip : resource->snips())
        snips.append(snip->fileName());
    context->remove(resource);
    // The callback captures copies of the names and no record pointer, since the record may be
    // gone by the time it runs.
    context->afterSave([pdf, snips] {
        if (pdf) removeDataFile(pdfsFolderURL(), *pdf);
        for (const QString& name : snips)
            removeSnipFile(name);
    });
}

void deleteSnipAndFile(Snip* snip, ModelContext* context) {
    if (!snip || !context) return;
    const QString name = snip->fileName();
    context->remove(snip);
    context->afterSave([name] { removeSnipFile(name); });
}

// A null context gives an empty set, which removeOrphanedDataFiles reads as "no file is in use";
// do not pass that result on.
QSet<QString> namedDataFiles(const ModelContext* context) {
    QSet<QString> names;
    if (!context) return names;
    for (const Record* r : context->all(RecordType::Resource))
        if (const auto name = static_cast<const Resource*>(r)->fileName()) names.insert(*name);
    for (const Record* r : context->all(RecordType::Snip))
        names.insert(static_cast<const Snip*>(r)->fileName());
    return names;
}

int removeOrphanedDataFiles(const QSet<QString>& named, int minAgeSeconds) {
    // With 60 seconds at 12:00:00 the limit is 11:59:00, and files modified later than that are
    // kept.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAgeSeconds);
    int removed = 0;
    const std::pair<QString, QString> folders[] = {{pdfsFolderURL(), QStringLiteral("pdf")},
                                                   {snipsFolderURL(), QStringLiteral("png")}};
    for (const auto& [folder, extension] : folders) {
        // A name we give, and the temporary files of an interrupted write of one ("<name>.XXXXXX").
        const QRegularExpression pattern(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.%1(\\..+)?$")
                .arg(extension));
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : entries) {
            const QString name = info.fileName();
            // A leftover such as "<UUID>.pdf.AbC123" is not in named even when "<UUID>.pdf" is, so
            // the leftover goes and the finished file stays.
            if (named.contains(name) || !pattern.match(name).hasMatch()) continue;
            if (info.isSymLink() || !info.isFile() || info.lastModified().toUTC() > before) continue;
            if (QFile::remove(info.filePath())) ++removed;
        }
    }
    return removed;
}
