/*
 * Runs mount and umount as child processes and keeps their outcome as a string that is empty on
 * success, so that one value serves as both result and reason. The constructor mounts, and the
 * destructor unmounts only after a mount that worked. Filling and making room share one filler
 * file inside the mount.
 */
#include "support/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/statvfs.h>

namespace QuillmereTest {

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that could not be started ends here too, since waitForFinished() then also returns
    // false.
    if (!process.waitForFinished(10000)) return program + QStringLiteral(" did not finish");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return said.isEmpty() ? process.errorString() : said;
}

QString fillerPath(const QString& folder) {
    return folder + QStringLiteral("/filler");
}

} // namespace

TmpfsMount::TmpfsMount(const QString& folder, int sizeKiB) : m_folder(QDir(folder).absolutePath()) {
    QDir().mkpath(m_folder);
    m_reason = run(QStringLiteral("mount"),
                   {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                    QStringLiteral("size=%1k,mode=0700").arg(sizeKiB), QStringLiteral("tmpfs"), m_folder});
    m_mounted = m_reason.isEmpty();
    if (!m_mounted) m_reason = QStringLiteral("cannot mount a tmpfs here: ") + m_reason;
}

TmpfsMount::~TmpfsMount() {
    if (m_mounted) run(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

bool TmpfsMount::fill() {
    QFile filler(fillerPath(m_folder));
    if (!filler.open(QIODevice::Append)) return false;
    const QByteArray block(4096, 'f');
    // Each block is flushed at once, so that a full file system fails here and not later in
    // QFile's buffer.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    struct statvfs fs {};
    // Other write errors end the loop as well, so the file system itself is asked.
    return ::statvfs(QFile::encodeName(m_folder).constData(), &fs) == 0 && fs.f_bavail == 0;
}

void TmpfsMount::makeRoom() {
    QFile::remove(fillerPath(m_folder));
}

bool TmpfsMount::setReadOnly(bool readOnly) {
    return run(QStringLiteral("mount"),
               {QStringLiteral("-o"), readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                m_folder})
        .isEmpty();
}

} // namespace QuillmereTest
