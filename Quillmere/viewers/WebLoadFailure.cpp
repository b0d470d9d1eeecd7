/*
 * Turns the engine's report of a failed load into one sentence for the reader. The error domain is
 * looked at first, then the single net error codes, then the certificate range, and last the
 * engine's own error string. An abort has no sentence of its own in text and would get the general
 * one, so isCancelled has to be asked separately.
 */
#include "viewers/WebLoadFailure.h"

#include <QWebEngineLoadingInfo>

namespace WebLoadFailure {

namespace {
// Chromium's net::ERR_ABORTED.
constexpr int kAborted = -3;
} // namespace

QString text(const QWebEngineLoadingInfo& info) {
    const int code = info.errorCode();
    // The domain decides what the number means: with the HTTP domain it is a status such as 404,
    // not a negative net error.
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("The server answered with the status %1.").arg(code);
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("The certificate for this server is invalid.");
    default:
        break;
    }
    switch (code) {
    case -7:   // TIMED_OUT
    case -118: // CONNECTION_TIMED_OUT
        return timeoutText;
    case -100: // CONNECTION_CLOSED
    case -101: // CONNECTION_RESET
    case -324: // EMPTY_RESPONSE
        return QStringLiteral("The network connection was lost.");
    case -102: // CONNECTION_REFUSED
    case -104: // CONNECTION_FAILED
    case -109: // ADDRESS_UNREACHABLE
        return QStringLiteral("Could not connect to the server.");
    case -105: // NAME_NOT_RESOLVED
    case -137: // NAME_RESOLUTION_FAILED
        return QStringLiteral("A server with the specified hostname could not be found.");
    case -106: // INTERNET_DISCONNECTED
        return QStringLiteral("The Internet connection appears to be offline.");
    case -300: // INVALID_URL
    case -301: // DISALLOWED_URL_SCHEME
    case -302: // UNKNOWN_URL_SCHEME
        return QStringLiteral("The address is not supported.");
    case -310: // TOO_MANY_REDIRECTS
        return QStringLiteral("Too many redirects occurred trying to open the page.");
    case -312: // UNSAFE_PORT
        return QStringLiteral("Not allowed to use restricted network port.");
    default:
        break;
    }
    // Chromium numbers its certificate errors from -200 downwards, so -201 ends here while -300
    // does not.
    if (code <= -200 && code > -300) return QStringLiteral("The certificate for this server is invalid.");
    QString detail = info.errorString();
    // Cuts the five characters of the prefix, so net::ERR_FAILED is shown as ERR_FAILED.
    if (detail.startsWith(QLatin1String("net::"))) detail.remove(0, 5);
    return detail.isEmpty() ? QStringLiteral("The page could not be loaded.")
                            : QStringLiteral("The page could not be loaded (%1).").arg(detail);
}

QString notAWebPageText(const QString& mimeType) {
    // A type made of blanks only counts as no type.
    const QString type = mimeType.trimmed();
    return type.isEmpty() ? QStringLiteral("This address leads to a file, not a web page.")
                          : QStringLiteral("This address leads to a file (%1), not a web page.").arg(type);
}

bool isCancelled(const QWebEngineLoadingInfo& info) {
    // The code alone is not enough: a load with any other status answers false.
    return info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() == kAborted;
}

} // namespace WebLoadFailure
