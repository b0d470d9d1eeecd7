#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// Opening a link with the desktop's handler for its scheme (the browser, the mail program).
class LinkOpener {
public:
    // Whether a handler took the link; false when none is set up (no browser installed).
    using Completion = std::function<void(bool opened)>;

    virtual ~LinkOpener() = default;
    // Hands the link on; `done` (may be empty) is called once on the main thread, at once or when the
    // desktop's launcher has reported.
    virtual void open(const QUrl& url, Completion done) = 0;
};

// The process-wide opener: the desktop's, or the one installed for a test.
LinkOpener& linkOpener();
// Replaces what linkOpener() returns (not owned); nullptr restores the desktop's.
void setLinkOpenerForTesting(LinkOpener* opener);

// xdg-open with the link as its one argument, watched for its exit status: it exits at once with a
// failure when no handler is set up for the scheme ("no method available"), while a handler it starts
// may run on for as long as the learner uses it. So a launcher still running after verdictMs, or one
// that exits with 0, has opened the link; the launcher is never stopped. Without xdg-open on the PATH,
// QDesktopServices::openUrl (the desktop's portal) decides.
class DesktopLinkOpener : public LinkOpener {
public:
    static constexpr int verdictMs = 5000;

    void open(const QUrl& url, Completion done) override;
    // The launcher program looked up on the PATH (tests put their own first).
    void setProgramForTesting(const QString& name) { m_program = name; }
    void setVerdictForTesting(int ms) { m_verdictMs = ms; }

private:
    QString m_program = QStringLiteral("xdg-open");
    int m_verdictMs = verdictMs;
};

// Records what it was asked to open and answers `answer` at once.
class FakeLinkOpener : public LinkOpener {
public:
    void open(const QUrl& url, Completion done) override {
        opened.append(url);
        if (done) done(answer);
    }
    QList<QUrl> opened;
    bool answer = true;
};
