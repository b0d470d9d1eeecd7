#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for web tests: each path answers with a fixed response, or never
// answers at all. One request per connection.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Without "Cache-Control: no-store": the engine may keep it (by its Last-Modified, say).
        bool cacheable = false;
        // When not negative, only this many bytes of the body are sent; the connection is then held open.
        qsizetype stallAfter = -1;
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on the given port (0: any free one).
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const;

    void setPage(const QString& path, const QByteArray& html) {
        m_routes.insert(path, Response{200, "text/html; charset=utf-8", html, {}});
    }
    void setResponse(const QString& path, const Response& response) { m_routes.insert(path, response); }
    // Answers requests for this path with what the handler makes of the request's target (path and
    // query) and head (request line and headers, as received); before any fixed response.
    using Handler = std::function<Response(const QString& target, const QByteArray& head)>;
    void setHandler(const QString& path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    void setRedirect(const QString& path, const QString& to);
    // Requests for this path are read and held open without an answer.
    void setNeverAnswers(const QString& path) { m_silent.append(path); }

    // Paths of the requests received so far, in order (query strings included).
    const QList<QString>& requests() const { return m_requests; }
    int requestCount(const QString& path) const;

    // A port on 127.0.0.1 on which nothing listens (bound once, then released).
    static quint16 unusedPort();

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    QHash<QString, Handler> m_handlers;
    QList<QString> m_silent;
    QList<QString> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
};
