#pragma once

#include <QList>
#include <QUrl>

// Opening a link with the desktop's handler for its scheme (the browser, the mail program).
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Returns whether a handler took the link; false when none is set up (no browser installed).
    virtual bool open(const QUrl& url) = 0;
};

// The process-wide opener: the desktop's, or the one installed for a test.
LinkOpener& linkOpener();
// Replaces what linkOpener() returns (not owned); nullptr restores the desktop's.
void setLinkOpenerForTesting(LinkOpener* opener);

// QDesktopServices::openUrl, which asks xdg-open (or the desktop's portal) for the scheme's handler.
class DesktopLinkOpener : public LinkOpener {
public:
    bool open(const QUrl& url) override;
};

// Records what it was asked to open and answers `answer`.
class FakeLinkOpener : public LinkOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};
