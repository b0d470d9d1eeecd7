/*
 * Builds the service's addresses from one shared set of hosts, scheme and port. The address
 * builders all start from webURL, so a replaced scheme or port reaches each of them. Callers read
 * the set through youtubeService(), and the test setter overwrites it in place, so references
 * taken earlier see the new values too.
 */
#include "model/YouTubeService.h"

#include <QUrlQuery>

namespace {
YouTubeService& current() {
    static YouTubeService service;
    return service;
}

QUrl webURL(const YouTubeService& s, const QString& host, const QString& path) {
    QUrl url;
    url.setScheme(s.scheme);
    url.setHost(host);
    // The default of -1 leaves the port out, so the scheme's usual one applies.
    if (s.port > 0) url.setPort(s.port);
    url.setPath(path);
    return url;
}
} // namespace

const YouTubeService& youtubeService() {
    return current();
}

void setYouTubeServiceForTesting(const YouTubeService& service) {
    current() = service;
}

QString YouTubeService::shortLinkBase() const {
    QUrl url = webURL(*this, shortLinkHost, QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}

QUrl YouTubeService::watchURL(const QString& videoID, qint64 startSeconds) const {
    QUrl url = webURL(*this, webHost, QStringLiteral("/watch"));
    QUrlQuery query;
    // Query values are encoded in full so an id can never add a parameter of its own.
    query.addQueryItem(QStringLiteral("v"), QString::fromLatin1(QUrl::toPercentEncoding(videoID)));
    // Zero counts as a start time: 0 gives "t=0s" and 90 gives "t=90s", while the default of -1
    // adds nothing.
    if (startSeconds >= 0)
        query.addQueryItem(QStringLiteral("t"), QString::number(startSeconds) + QLatin1Char('s'));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// The watch address is encoded whole, so its own "?", "=" and "&" stay inside the "url" value and
// are not read as parameters of this request.
QUrl YouTubeService::oEmbedURL(const QString& watchAddress) const {
    QUrl url = webURL(*this, webHost, QStringLiteral("/oembed"));
    const QString query = QStringLiteral("url=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(watchAddress)) +
                          QStringLiteral("&format=json");
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QUrl YouTubeService::siteRoot() const {
    return webURL(*this, webHost, QStringLiteral("/"));
}

QUrl YouTubeService::signInURL() const {
    QUrl url = webURL(*this, signInHost, QStringLiteral("/ServiceLogin"));
    const QString query =
        QStringLiteral("service=youtube&continue=") +
        QString::fromLatin1(QUrl::toPercentEncoding(siteRoot().toString(QUrl::FullyEncoded)));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

bool hostMatchesDomain(const QString& host, const QString& domain) {
    const QString h = host.toLower();
    const QString d = domain.toLower();
    // An empty domain would otherwise match an empty host, or one that ends in a dot.
    if (d.isEmpty()) return false;
    // The added dot lets "m.youtube.com" match "youtube.com" but keeps "notyoutube.com" out.
    return h == d || h.endsWith(QLatin1Char('.') + d);
}
