#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace {

QString absoluteFolder(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString lockPathFor(const QString& name) {
    if (name.startsWith(QLatin1Char('/'))) return name + QStringLiteral(".lock");
    return QDir::temp().filePath(name + QStringLiteral(".lock"));
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_name(serverNameFor(dataFolder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString& dataFolder) {
    const QString uid = QString::number(::getuid());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(uid.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(absoluteFolder(dataFolder).toUtf8());
    const QString leaf = QStringLiteral("quillmere-") + QString::fromLatin1(hash.result().toHex().left(24));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(leaf);
    return leaf + QLatin1Char('-') + uid;
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::claim(const QStringList& request) {
    if (isListening()) return true;
    // Claimants take turns, so two launches after a crash cannot both remove the stale socket and
    // listen.
    QLockFile turn(lockPathFor(m_name));
    const bool haveTurn = turn.tryLock(connectTimeoutMs);
    if (sendRequest(request)) return false;
    if (!haveTurn) return true;
    // Nobody answers: whatever socket is there was left by an instance that is gone.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (!m_server->listen(m_name)) {
        delete m_server;
        m_server = nullptr;
    }
    return true;
}

// A request is a 32-bit big-endian length followed by the strings in UTF-8, each ended by a NUL
// (command-line arguments hold no NUL; one in a string cuts it there).
bool SingleInstance::sendRequest(const QStringList& request) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    QByteArray payload;
    for (const QString& item : request) {
        payload += item.section(QChar(0), 0, 0).toUtf8();
        payload += '\0';
    }
    const quint32 size = qToBigEndian(quint32(payload.size()));
    socket.write(reinterpret_cast<const char*>(&size), sizeof size);
    socket.write(payload);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(connectTimeoutMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket) {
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
    socket->disconnectFromServer();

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
