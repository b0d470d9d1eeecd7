#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running instance per data folder and user. The first instance listens on a local socket named
// after the folder; a later one hands its request (for example its command-line arguments) to it and
// steps aside.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket for the folder: a path in $XDG_RUNTIME_DIR, else a name in the temporary folder;
    // both carry a hash of the user id and the folder's absolute path.
    static QString serverNameFor(const QString& dataFolder);
    QString serverName() const { return m_name; }

    // True when this is the first instance, which then listens and emits requestReceived for every
    // later launch. False when another instance is running; request has been sent to it. A socket
    // left behind by a crashed instance is removed and taken over.
    bool claim(const QStringList& request = {});
    bool isListening() const;

    // How long a claim waits to reach the running instance or to take the claim lock.
    static inline int connectTimeoutMs = 3000;
    // A request larger than this is dropped.
    static constexpr quint32 maxRequestBytes = 256 * 1024;
    // A connection that has not sent its whole request by then is dropped.
    static inline int requestTimeoutMs = 5000;

Q_SIGNALS:
    void requestReceived(const QStringList& request);

private:
    bool sendRequest(const QStringList& request);
    void accept();
    void readRequest(QLocalSocket* socket);

    QString m_name;
    QLocalServer* m_server = nullptr;
};
