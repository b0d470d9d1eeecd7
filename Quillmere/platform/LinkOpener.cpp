/*
 * Hands a link to an external launcher program and reports once whether it was taken. The
 * launcher's exit, its failure to start and a timer compete to answer; a shared flag lets the
 * first through to the callback and drops the rest.
 */
#include "platform/LinkOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {
LinkOpener* g_testOpener = nullptr;
} // namespace

LinkOpener& linkOpener() {
    static DesktopLinkOpener desktop;
    return g_testOpener ? *g_testOpener : desktop;
}

void setLinkOpenerForTesting(LinkOpener* opener) {
    g_testOpener = opener;
}

void DesktopLinkOpener::open(const QUrl& url, Completion done) {
    const QString program = QStandardPaths::findExecutable(m_program);
    if (program.isEmpty()) {
        const bool opened = QDesktopServices::openUrl(url);
        if (done) done(opened);
        return;
    }
    // Without a parent and never deleted while it runs: a handler the launcher waits for (a browser it
    // started) outlives the application instead of being killed with it.
    auto* launcher = new QProcess();
    launcher->setProgram(program);
    launcher->setArguments({url.toString(QUrl::FullyEncoded)});
    launcher->setStandardInputFile(QProcess::nullDevice());
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(QProcess::nullDevice());

    // On the heap because the lambdas outlive this call and each holds its own copy of `answer`;
    // they must see the same flag.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done](bool opened) {
        if (*answered) return;
        *answered = true;
        if (done) done(opened);
    };
    // As a child of the launcher the timer is deleted with it and cannot fire afterwards.
    auto* verdict = new QTimer(launcher);
    verdict->setSingleShot(true);
    QObject::connect(verdict, &QTimer::timeout, launcher, [answer] { answer(true); });
    QObject::connect(launcher, &QProcess::finished, launcher,
                     [launcher, answer](int exitCode, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit && exitCode == 0);
                         launcher->deleteLater();
                     });
    QObject::connect(launcher, &QProcess::errorOccurred, launcher,
                     [launcher, answer](QProcess::ProcessError e) {
                         // A crash also arrives here but is followed by finished(), which answers
                         // and cleans up; a failed start has no finished().
                         if (e != QProcess::FailedToStart) return;
                         answer(false);
                         launcher->deleteLater();
                     });
    verdict->start(m_verdictMs);
    launcher->start();
}
