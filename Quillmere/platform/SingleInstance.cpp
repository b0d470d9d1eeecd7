#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace {

// Resolving symbolic links gives one folder the same name by whatever path it is reached. The
// canonical path is empty for a folder that does not exist, hence the fallback.
QString absoluteFolder(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// How long one attempt to reach the running instance waits for the connection.
constexpr int attemptTimeoutMs = 500;
constexpr int retryPauseMs = 50;
// The running instance's answer once it has read a whole request.
constexpr char requestReceivedByte = '\x06';

} // namespace

LocalSingleInstance::LocalSingleInstance(const QString& dataFolder, QObject* parent)
    : SingleInstance(parent), m_folder(absoluteFolder(dataFolder)), m_name(serverNameFor(dataFolder)) {}

LocalSingleInstance::~LocalSingleInstance() {
    // Without the lock, the record and the socket belong to another instance and must stay.
    if (!m_lock) return;
    if (m_server) {
        const QString listening = m_server->fullServerName();
        m_server->close();
        QFile record(QDir(m_folder).filePath(socketFileName));
        // The record is removed only while it still names our own socket. The lock is given up
        // last, so no new owner can be writing its record during this cleanup.
        if (record.open(QIODevice::ReadOnly) && QString::fromUtf8(record.readAll()) == listening) {
            record.close();
            record.remove();
        }
    }
    m_lock->unlock();
}

QString LocalSingleInstance::serverNameFor(const QString& dataFolder) {
    const QString uid = QString::number(::getuid());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(uid.toUtf8());
    // The newline keeps user id and path apart, so 1 with "0/x" and 10 with "/x" hash differently.
    hash.addData(QByteArrayView("\n"));
    hash.addData(absoluteFolder(dataFolder).toUtf8());
    const QString leaf = QStringLiteral("quillmere-") + QString::fromLatin1(hash.result().toHex().left(24));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(leaf);
    return leaf + QLatin1Char('-') + uid;
}

bool LocalSingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

SingleInstance::Claim LocalSingleInstance::claim(const QStringList& request) {
    if (m_lock) return Claim::First;
    m_refusal.clear();
    QDir().mkpath(m_folder);
    auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(lockFileName));
    // Only an owner that is gone makes the lock stale, however long it has been held.
    lock->setStaleLockTime(0);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            listen();
            return Claim::First;
        }
        // A folder that cannot hold a lock (read-only, not a folder) cannot hold a store either: the
        // store says what is wrong with it.
        if (lock->error() != QLockFile::LockFailedError) return Claim::First;
        QFile record(QDir(m_folder).filePath(socketFileName));
        const QString server =
            record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.read(4096)).trimmed() : QString();
        const Sent sent = server.isEmpty() ? Sent::Unreachable : sendRequest(server, request);
        if (sent == Sent::Answered) return Claim::HandedOver;
        // The running instance may still be starting up; one that took the request and stays silent
        // does not answer.
        if (sent == Sent::NoAnswer || waited.elapsed() >= connectTimeoutMs) break;
        QThread::msleep(retryPauseMs);
    }
    qint64 pid = 0;
    QString host, application;
    lock->getLockInfo(&pid, &host, &application);
    const QString where = host.isEmpty() || host == QSysInfo::machineHostName()
                              ? QStringLiteral("process %1").arg(pid)
                              : QStringLiteral("process %1 on the computer “%2”").arg(pid).arg(host);
    m_refusal = QStringLiteral("Quillmere is already running with the data folder “%1” and does not answer.\n"
                               "Quit that Quillmere (%2), then open Quillmere again.")
                    .arg(QDir::toNativeSeparators(m_folder), where);
    return Claim::Refused;
}

bool LocalSingleInstance::listen() {
    // Whatever socket is there was left by an instance that is gone: the lock is ours.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LocalSingleInstance::accept);
    if (!m_server->listen(m_name)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // QSaveFile puts the finished file in place on commit(), so a launch reading the record
    // meanwhile does not see half a name.
    QSaveFile record(QDir(m_folder).filePath(socketFileName));
    if (!record.open(QIODevice::WriteOnly)) return false;
    record.write(m_server->fullServerName().toUtf8());
    return record.commit();
}

// A request is a 32-bit big-endian length followed by the strings in UTF-8, each ended by a NUL
// (command-line arguments hold no NUL; one in a string cuts it there). The running instance answers
// one byte once it has read it all.
LocalSingleInstance::Sent LocalSingleInstance::sendRequest(const QString& server,
                                                           const QStringList& request) {
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(attemptTimeoutMs)) return Sent::Unreachable;
    QByteArray payload;
    for (const QString& item : request) {
        payload += item.section(QChar(0), 0, 0).toUtf8();
        payload += '\0';
    }
    const quint32 size = qToBigEndian(quint32(payload.size()));
    socket.write(reinterpret_cast<const char*>(&size), sizeof size);
    socket.write(payload);
    QElapsedTimer waited;
    waited.start();
    auto left = [&] { return int(qMax<qint64>(0, answerTimeoutMs - waited.elapsed())); };
    while (socket.bytesToWrite() > 0 && left() > 0 && socket.waitForBytesWritten(left())) {
    }
    char answer = 0;
    while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState && left() > 0)
        socket.waitForReadyRead(left());
    const bool answered = socket.read(&answer, 1) == 1 && answer == requestReceivedByte;
    if (!answered) {
        socket.abort();
        return Sent::NoAnswer;
    }
    socket.disconnectFromServer();
    return Sent::Answered;
}

void LocalSingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the abort is dropped if the socket is deleted
        // first.
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        // Data may have arrived before readyRead was connected, and no further signal need follow
        // for it.
        readRequest(socket);
    }
}

void LocalSingleInstance::readRequest(QLocalSocket* socket) {
    if (socket->bytesAvailable() < qint64(sizeof(quint32))) return;
    quint32 size = 0;
    if (socket->peek(reinterpret_cast<char*>(&size), sizeof size) != sizeof size) return;
    size = qFromBigEndian(size);
    if (size > maxRequestBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32) + size)) return;
    socket->skip(sizeof(quint32));
    const QByteArray payload = socket->read(size);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&requestReceivedByte, 1);
    socket->disconnectFromServer(); // after the answer is written

    if (!payload.isEmpty() && !payload.endsWith('\0')) return;
    QStringList request;
    qsizetype from = 0;
    while (from < payload.size()) {
        const qsizetype end = payload.indexOf('\0', from);
        request.append(QString::fromUtf8(payload.constData() + from, end - from));
        from = end + 1;
    }
    Q_EMIT requestReceived(request);
}
