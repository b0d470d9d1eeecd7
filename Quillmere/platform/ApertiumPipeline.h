#pragma once

#include <QList>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QProcess;

// One translation direction kept running: the stages of its mode file started as a chain of processes,
// every stage in null-flush mode, so that each text is one NUL-terminated message through a warm pipe.
// Programs get their arguments as a list; the text goes on stdin. Requests are served one at a time.
class ApertiumPipeline : public QObject {
    Q_OBJECT
public:
    static constexpr int timeoutMs = 30000;
    using Done = std::function<void(std::optional<QString> translation, QString error)>;

    // The stages of a mode file's pipeline, each as program and arguments with "-z" added after the
    // program. marks false asks the generator not to mark unknown words ("-n" for "$1"), true keeps the
    // marks ("-g"). None for a text this reader does not understand (anything beyond plain words,
    // quotes, "|", "$1" and "$2"): it is never handed to a shell.
    static std::optional<QList<QStringList>> stagesFromMode(const QString& modeText, bool marks);
    // Plain text as the stream format wants it (reserved characters escaped, line breaks as blanks),
    // and back.
    static QString deformat(const QString& text);
    static QString reformat(const QString& stream);

    explicit ApertiumPipeline(QList<QStringList> stages, QObject* parent = nullptr);
    ~ApertiumPipeline() override;

    // done runs on the main thread once, with the translation or an error text.
    void translate(const QString& text, Done done);
    bool isRunning() const;
    // The processes' ids, first stage first (tests stop one to see the pipeline recover).
    QList<qint64> processIds() const;
    void setTimeoutForTesting(int ms) { m_timeout.setInterval(ms); }

private:
    struct Job {
        QString text;
        Done done;
        int attempts = 0;
    };
    bool start();
    void stop();
    void sendNext();
    void readAnswer();
    void stageEnded();
    void fail(const QString& error);

    QList<QStringList> m_stages;
    QList<QProcess*> m_processes;
    QQueue<Job> m_queue;
    bool m_busy = false;
    QByteArray m_buffer;
    QTimer m_timeout;
};
