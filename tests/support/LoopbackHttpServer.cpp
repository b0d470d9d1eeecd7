/*
 * Answers HTTP requests from tables of handlers and fixed responses, driven by the sockets'
 * signals, so the owning thread's event loop must run. Each new connection feeds serve(), which
 * gathers the request, records its target, picks a response, applies a byte range and writes it.
 * Sockets left unanswered or half answered are kept in m_held until close() aborts them.
 */
#include "LoopbackHttpServer.h"

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // A socket deletes itself once disconnected, which is why m_held stores QPointers and
            // close() checks them for null.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    close();
}

bool LoopbackHttpServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void LoopbackHttpServer::close() {
    m_server.close();
    for (const auto& socket : std::as_const(m_held))
        if (socket) socket->abort();
    m_held.clear();
}

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpServer::setRedirect(const QString& path, const QString& to) {
    Response response;
    response.status = 302;
    response.body = "moved";
    response.contentType = "text/plain";
    response.headers.append({"Location", to.toUtf8()});
    m_routes.insert(path, response);
}

int LoopbackHttpServer::requestCount(const QString& path) const {
    int n = 0;
    // Compares the whole target, so a request for "/a?x=1" does not count towards "/a".
    for (const QString& p : m_requests)
        n += p == path;
    return n;
}

quint16 LoopbackHttpServer::unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
    // The head may arrive in several pieces, so what has been read is kept on the socket until the
    // blank line shows up. The "answered" property keeps later bytes from causing a second answer.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = QString::fromUtf8(line.value(1));
    m_requests.append(target);
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    // Silence wins over a handler, and a handler over a fixed response. The request is already
    // recorded here, so tests can see that it arrived.
    if (m_silent.contains(path)) {
        m_held.append(socket);
        return;
    }
    Response response;
    if (auto handler = m_handlers.constFind(path); handler != m_handlers.constEnd()) {
        response = (*handler)(target, request.left(request.indexOf("\r\n\r\n")));
    } else if (auto it = m_routes.constFind(path); it != m_routes.constEnd()) {
        response = *it;
    } else {
        response.status = 404;
        response.body = "<!doctype html><title>Not found</title><p>Not found</p>";
    }
    // Byte ranges, as media elements ask for them.
    QByteArray contentRange;
    if (response.status == 200) {
        for (const QByteArray& header : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
            const QByteArray h = header.trimmed();
            if (!h.toLower().startsWith("range: bytes=")) continue;
            // For a 10-byte body, "bytes=2-5" sends 4 bytes as "bytes 2-5/10", and "bytes=8-"
            // sends the last 2. A start past the end, a suffix range such as "-5" or a list of
            // ranges leaves the full 200 response.
            const QList<QByteArray> bounds = h.mid(13).split('-');
            bool ok = false;
            const qsizetype size = response.body.size();
            const qsizetype from = bounds.value(0).toLongLong(&ok);
            if (!ok || from >= size) break;
            qsizetype to = bounds.value(1).isEmpty() ? size - 1 : bounds.value(1).toLongLong(&ok);
            if (!ok) break;
            to = std::min(to, size - 1);
            contentRange = "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                           QByteArray::number(size);
            response.body = response.body.mid(from, to - from + 1);
            response.status = 206;
            break;
        }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) +
                      (response.status == 200   ? " OK"
                       : response.status == 206 ? " Partial Content"
                       : response.status == 302 ? " Found"
                                                : " Not Found") +
                      "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Accept-Ranges: bytes\r\n";
    if (!contentRange.isEmpty()) head += "Content-Range: " + contentRange + "\r\n";
    // Counts the body after any range was cut, but before stalling: with 1000 bytes and stallAfter
    // 100, the client is promised 1000 and keeps waiting for the other 900.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.cacheable) head += "Cache-Control: no-store\r\n";
    head += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.stallAfter >= 0 && response.stallAfter < response.body.size()) {
        socket->write(head + "\r\n" + response.body.left(response.stallAfter));
        m_held.append(socket);
        return;
    }
    socket->write(head + "\r\n" + response.body);
    // Closes only after the pending bytes are written; abort() would drop them.
    socket->disconnectFromHost();
}
