#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running instance per data folder. The first claim wins; a later one hands its request (for
// example its command-line arguments) to the running instance and steps aside, or is refused when the
// running instance cannot be reached.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim { First, HandedOver, Refused };
    using QObject::QObject;

    virtual Claim claim(const QStringList& request = {}) = 0;
    // For a refused claim: what the learner is told, the file first, the detail on a second line.
    virtual QString refusal() const = 0;

Q_SIGNALS:
    // A later launch's request, on the main thread.
    void requestReceived(const QStringList& request);
};

// The guard is a lock file in the data folder itself ("Quillmere.lock", held for the life of the
// instance), so every launch on that folder meets it whatever its environment says. A lock left by a
// process that is gone is taken over. The running instance listens on a local socket and writes the
// socket's name beside the lock ("Quillmere.instance"), where a later launch finds it.
class LocalSingleInstance : public SingleInstance {
    Q_OBJECT
public:
    static inline const QString lockFileName = QStringLiteral("Quillmere.lock");
    static inline const QString socketFileName = QStringLiteral("Quillmere.instance");

    explicit LocalSingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~LocalSingleInstance() override;

    // The socket this instance listens on: a path in $XDG_RUNTIME_DIR, else a name in the temporary
    // folder; both carry a hash of the user id and the folder's absolute path.
    static QString serverNameFor(const QString& dataFolder);
    QString serverName() const { return m_name; }

    Claim claim(const QStringList& request = {}) override;
    QString refusal() const override { return m_refusal; }
    bool isListening() const;

    // How long a claim keeps trying to reach the running instance (which may still be starting).
    static inline int connectTimeoutMs = 3000;
    // A request larger than this is dropped.
    static constexpr quint32 maxRequestBytes = 256 * 1024;
    // A connection that has not sent its whole request by then is dropped.
    static inline int requestTimeoutMs = 5000;
    // How long a later launch waits for the running instance to confirm a request; one that accepts the
    // connection (the system does that for it) but never answers is hung.
    static inline int answerTimeoutMs = 2000;

private:
    enum class Sent { Answered, Unreachable, NoAnswer };
    bool listen();
    Sent sendRequest(const QString& server, const QStringList& request);
    void accept();
    void readRequest(QLocalSocket* socket);

    QString m_folder;
    QString m_name;
    QString m_refusal;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

// Answers every claim with `answer` and records the requests; receive() plays a later launch.
class FakeSingleInstance : public SingleInstance {
    Q_OBJECT
public:
    using SingleInstance::SingleInstance;
    Claim claim(const QStringList& request = {}) override {
        claims.append(request);
        return answer;
    }
    QString refusal() const override { return answer == Claim::Refused ? refusalText : QString(); }
    void receive(const QStringList& request) { Q_EMIT requestReceived(request); }

    Claim answer = Claim::First;
    QString refusalText = QStringLiteral("Quillmere is already running.");
    QList<QStringList> claims;
};
