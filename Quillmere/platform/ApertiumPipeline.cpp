/*
 * Runs a chain of helper processes as one long-lived translator and feeds it one text at a time.
 * translate queues a job; sendNext starts the chain if it is not up and writes the head job to the
 * first process. readAnswer gathers the last process's output until a NUL, answers the head job
 * and sends the next. A job stays at the head of the queue until it is answered or fails, which is
 * what lets stageEnded send it again.
 */
#include "platform/ApertiumPipeline.h"

#include <QProcess>

namespace {

// Escaped by deformat only; reformat drops the backslash before whatever character follows it, so
// it needs no such list.
const QString reserved = QStringLiteral("$/<>@[\\]^{}~");

// Splits one shell-quoted command line into words; none on anything but words and quotes.
std::optional<QStringList> words(const QString& command) {
    QStringList out;
    QString word;
    // Kept apart from word being non-empty, so that '' still yields an empty argument and 'a b'c
    // joins into the single word "a bc".
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == u'\'') {
            const qsizetype end = command.indexOf(u'\'', i + 1);
            if (end < 0) return std::nullopt;
            word += command.mid(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == u'"') {
            const qsizetype end = command.indexOf(u'"', i + 1);
            if (end < 0) return std::nullopt;
            const QString inner = command.mid(i + 1, end - i - 1);
            // A shell would still expand these inside double quotes, so the text cannot be taken
            // literally.
            if (inner.contains(u'$') || inner.contains(u'`') || inner.contains(u'\\')) return std::nullopt;
            word += inner;
            inWord = true;
            i = end;
        } else if (c.isSpace()) {
            if (inWord) out.append(word);
            word.clear();
            inWord = false;
        } else if (QStringLiteral("\\`;&<>()*?!{}#~").contains(c)) {
            // '$' is not among the refused characters: stagesFromMode decides which dollar words
            // it accepts.
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.append(word);
    return out;
}

} // namespace

// With marks false, "/bin/a $1 'x y' | b $2 c" gives {"/bin/a", "-z", "-n", "x y"} and {"b", "-z",
// "c"}. One bad stage refuses the whole text, as does an empty one, so empty text and "a || b"
// both give none.
std::optional<QList<QStringList>> ApertiumPipeline::stagesFromMode(const QString& modeText, bool marks) {
    QList<QStringList> stages;
    // '|' inside quotes would split wrongly; mode files quote only paths, which never hold one.
    for (const QString& part : modeText.trimmed().split(u'|')) {
        auto parts = words(part);
        // A stage names its program first, literally.
        if (!parts || parts->isEmpty() || parts->first().startsWith(u'$')) return std::nullopt;
        QStringList stage;
        for (const QString& w : *parts) {
            if (w == QLatin1String("$1"))
                stage.append(marks ? QStringLiteral("-g") : QStringLiteral("-n"));
            else if (w == QLatin1String("$2"))
                continue;
            else if (w.contains(u'$'))
                return std::nullopt;
            else
                stage.append(w);
        }
        // The program is a bare name or an absolute path; a relative path would depend on the
        // working directory.
        if (stage.first().contains(u'/') && !stage.first().startsWith(u'/')) return std::nullopt;
        stage.insert(1, QStringLiteral("-z"));
        stages.append(stage);
    }
    if (stages.isEmpty()) return std::nullopt;
    return stages;
}

// "a/b" and a line break become "a\/b", the break in square brackets, then the closing "[]", an
// empty blank that reformat turns into nothing.
QString ApertiumPipeline::deformat(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        if (reserved.contains(c)) {
            out += u'\\';
            out += c;
        } else if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x2028) || c == QChar(0x2029) ||
                   c == QChar(0)) {
            // A blank the stages carry through untouched.
            out += u'[';
            // NUL ends a message on the pipe, so one inside the text would split the request in
            // two and put later answers out of step.
            out += c == QChar(0) ? QChar(u' ') : c;
            out += u']';
        } else {
            out += c;
        }
    }
    return out + QStringLiteral("[]");
}

QString ApertiumPipeline::reformat(const QString& stream) {
    QString out;
    out.reserve(stream.size());
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const QChar c = stream[i];
        if (c == u'\\' && i + 1 < stream.size()) {
            out += stream[++i];
        } else if (c == u'[') {
            // A blank: its content as it stands.
            for (++i; i < stream.size() && stream[i] != u']'; ++i) {
                // An escaped "]" belongs to the blank and must not end it.
                if (stream[i] == u'\\' && i + 1 < stream.size()) ++i;
                out += stream[i];
            }
        } else {
            out += c;
        }
    }
    return out;
}

ApertiumPipeline::ApertiumPipeline(QList<QStringList> stages, QObject* parent)
    : QObject(parent), m_stages(std::move(stages)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Stop comes first: fail goes on to the next job, which must meet a fresh chain and not a
        // late answer from this one.
        stop();
        fail(QStringLiteral("The translation took too long."));
    });
}

ApertiumPipeline::~ApertiumPipeline() {
    m_queue.clear();
    stop();
}

// One stage that has ended makes the whole chain count as down, so sendNext rebuilds all of it.
bool ApertiumPipeline::isRunning() const {
    if (m_processes.isEmpty()) return false;
    for (const QProcess* p : m_processes) {
        if (p->state() != QProcess::Running) return false;
    }
    return true;
}

QList<qint64> ApertiumPipeline::processIds() const {
    QList<qint64> ids;
    for (const QProcess* p : m_processes)
        ids.append(p->processId());
    return ids;
}

bool ApertiumPipeline::start() {
    stop();
    for (const QStringList& stage : std::as_const(m_stages)) {
        auto* p = new QProcess(this);
        p->setProgram(stage.first());
        p->setArguments(stage.mid(1));
        p->setStandardErrorFile(QProcess::nullDevice());
        // The link to the next stage has to be set before either process starts.
        if (!m_processes.isEmpty()) m_processes.last()->setStandardOutputProcess(p);
        m_processes.append(p);
    }
    for (QProcess* p : std::as_const(m_processes)) {
        connect(p, &QProcess::finished, this, &ApertiumPipeline::stageEnded);
        p->start(QIODevice::ReadWrite);
    }
    for (QProcess* p : std::as_const(m_processes)) {
        if (!p->waitForStarted(5000)) {
            stop();
            return false;
        }
    }
    connect(m_processes.last(), &QProcess::readyReadStandardOutput, this, &ApertiumPipeline::readAnswer);
    return true;
}

void ApertiumPipeline::stop() {
    m_timeout.stop();
    // The member list is emptied and each process disconnected before the kill, so that no
    // finished signal from it re-enters stageEnded. All are killed before the first wait. The
    // queue is left alone, so the caller decides what becomes of the job in hand.
    const QList<QProcess*> processes = std::exchange(m_processes, {});
    for (QProcess* p : processes) {
        p->disconnect(this);
        p->kill();
    }
    for (QProcess* p : processes) {
        p->waitForFinished(1000);
        delete p;
    }
    m_buffer.clear();
    m_busy = false;
}

// While a job is in hand the new one just waits. On an idle pipeline whose programs cannot start,
// done runs before this returns.
void ApertiumPipeline::translate(const QString& text, Done done) {
    m_queue.enqueue({text, std::move(done), 0});
    if (!m_busy) sendNext();
}

void ApertiumPipeline::sendNext() {
    if (m_busy || m_queue.isEmpty()) return;
    if (!isRunning() && !start()) {
        // fail calls sendNext again, so each waiting job makes its own attempt to start the chain.
        fail(QStringLiteral("The translation service is not installed."));
        return;
    }
    m_busy = true;
    m_buffer.clear();
    // Only looked at, not removed; attempts counts the sends, including the one about to happen.
    Job& job = m_queue.head();
    ++job.attempts;
    QByteArray message = deformat(job.text).toUtf8();
    message.append('\0');
    m_processes.first()->write(message);
    m_timeout.start();
}

void ApertiumPipeline::readAnswer() {
    if (m_processes.isEmpty()) return;
    // An answer may come in pieces; it is decoded only when complete, so a multi-byte character is
    // never cut.
    m_buffer += m_processes.last()->readAllStandardOutput();
    const qsizetype end = m_buffer.indexOf('\0');
    if (end < 0 || !m_busy) return;
    const QString answer = reformat(QString::fromUtf8(m_buffer.left(end))).trimmed();
    m_buffer.remove(0, end + 1);
    m_timeout.stop();
    // Busy is cleared and the job removed before done runs, so done may call translate itself; the
    // sendNext below then returns at once.
    m_busy = false;
    Job job = m_queue.dequeue();
    if (job.done) job.done(answer, {});
    sendNext();
}

// A stage that ends while the pipeline should run: the request in hand is sent again through a fresh
// pipeline once; a second end is reported.
void ApertiumPipeline::stageEnded() {
    // Copied because stop clears the flag. A chain that ends while idle is only cleared away, and
    // the next translate starts another.
    const bool busy = m_busy;
    stop();
    if (!busy || m_queue.isEmpty()) return;
    // attempts is 1 after the first send, so the job goes out again and reaches 2; the next end
    // falls through to fail.
    if (m_queue.head().attempts < 2) {
        sendNext();
        return;
    }
    fail(QStringLiteral("The translation stopped unexpectedly."));
}

void ApertiumPipeline::fail(const QString& error) {
    m_busy = false;
    if (m_queue.isEmpty()) return;
    Job job = m_queue.dequeue();
    if (job.done) job.done(std::nullopt, error);
    sendNext();
}
