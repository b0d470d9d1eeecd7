/*
 * Hands links to the desktop through QDesktopServices, unless a test has set another opener for
 * linkOpener() to return.
 */
#include "platform/LinkOpener.h"

#include <QDesktopServices>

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

bool DesktopLinkOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
