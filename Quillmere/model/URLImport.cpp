/*
 * Turns a typed address into a stored resource and, for a video, replaces its title later.
 * makeResource checks the text, lets youtubeVideoID choose between the video and the web branch,
 * and inserts the result into the context. For a video it then calls fetchVideoTitle, which only
 * starts a request; the answer is handled in callbacks on the reply, so the application's event
 * loop has to run for the title to arrive. The requests share one network manager.
 */
#include "model/URLImport.h"

#include "model/Models.h"
#include "model/Store.h"
#include "model/YouTubeService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

const QStringList pathWords{QStringLiteral("embed"), QStringLiteral("shorts"), QStringLiteral("live"),
                            QStringLiteral("v")};

// Splits first and decodes afterwards, so an escaped slash stays inside its part: "/embed/a%2Fb"
// gives "embed" and "a/b".
QStringList pathParts(const QUrl& url) {
    QStringList parts;
    for (const QString& piece : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(QUrl::fromPercentEncoding(piece.toUtf8()));
    return parts;
}

// The value of the first query item named "v"; none when there is none or it carries no "=" (an empty
// value after "=" counts). QUrlQuery cannot tell "v" from "v=", hence the own split.
std::optional<QString> firstVValue(const QUrl& url) {
    if (!url.hasQuery()) return std::nullopt;
    for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8()) != QLatin1String("v"))
            continue;
        // A bare "v" ends the search even when a later item has a value: "v&v=abc" gives none.
        if (eq < 0) return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

// The application object owns the manager. The QPointer turns null when the application deletes
// it, so a later call makes a new one instead of using a dangling pointer.
QNetworkAccessManager* network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace

TitleRequestLimits& titleRequestLimits() {
    static TitleRequestLimits limits;
    return limits;
}

std::optional<QString> youtubeVideoID(const QUrl& url) {
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty()) return std::nullopt;
    const YouTubeService& service = youtubeService();
    const QStringList parts = pathParts(url);
    if (hostMatchesDomain(host, service.shortLinkHost)) {
        if (parts.isEmpty()) return std::nullopt;
        return parts.first();
    }
    if (hostMatchesDomain(host, service.domain) || hostMatchesDomain(host, service.privacyEmbedDomain)) {
        // The query goes before the path. Without a "v" value the path must hold a known word and
        // then the id, as in "/shorts/abc", which gives "abc".
        if (const auto value = firstVValue(url)) return value;
        if (parts.size() >= 2 && pathWords.contains(parts[0])) return parts[1];
    }
    return std::nullopt;
}

QString hostAsWritten(const QString& address) {
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme < 0) return {};
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < address.size() && address[end] != u'/' && address[end] != u'?' && address[end] != u'#' &&
           address[end] != u'\\')
        ++end;
    QString authority = address.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) authority.remove(0, at + 1);
    // A bracketed IPv6 host has colons of its own, so it must be handled before the port is looked
    // for: "[::1]:80" gives "[::1]".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        return close < 0 ? QString() : authority.left(close + 1);
    }
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    return colon < 0 ? authority : authority.left(colon);
}

Resource* makeResource(const QString& typed, ModelContext* context) {
    QString text = typed.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(' '))) return nullptr;
    // Without a scheme the parser would take "example.com/a" for a relative path and find no host.
    if (!text.toLower().startsWith(QLatin1String("http"))) text = QStringLiteral("https://") + text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return nullptr;
    // Only web addresses make resources the viewers can load.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return nullptr;
    QString host = url.host(QUrl::FullyDecoded);
    // The dot requirement refuses single names such as "localhost".
    if (host.isEmpty() || !host.contains(QLatin1Char('.'))) return nullptr;
    // The title keeps the host as it was typed ("Example.COM"); the parser lower-cases it.
    const QString written = hostAsWritten(text);
    // The typed form is used only when it differs from the parsed host in letter case alone; if it
    // has escapes, for instance, the parsed host stays.
    if (written.compare(host, Qt::CaseInsensitive) == 0) host = written;

    if (const auto id = youtubeVideoID(url)) {
        auto* resource = new Resource(youtubePlaceholderTitle, ResourceKind::youtube);
        resource->setYoutubeID(*id);
        // The address is rebuilt from the id, so short, embed and watch links to one video are
        // stored alike, and other parts of the typed link, such as a start time, are dropped.
        resource->setUrlString(youtubeService().watchURL(*id).toString(QUrl::FullyEncoded));
        // A resource that was not inserted has no other owner here, so it is deleted before null
        // is returned.
        if (!context || !context->insert(resource)) {
            delete resource;
            return nullptr;
        }
        // This has to come after setUrlString, because the request is built from the stored
        // address.
        fetchVideoTitle(resource);
        return resource;
    }

    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString title = path.isEmpty() ? host : host + QLatin1Char('/') + path;
    auto* resource = new Resource(title, ResourceKind::web);
    resource->setUrlString(text);
    if (!context || !context->insert(resource)) {
        delete resource;
        return nullptr;
    }
    return resource;
}

void fetchVideoTitle(Resource* resource) {
    if (!resource) return;
    const auto address = resource->urlString();
    if (!address) return;
    const QUrl request = youtubeService().oEmbedURL(*address);
    if (!request.isValid()) return;

    QNetworkRequest req(request);
    req.setTransferTimeout(titleRequestLimits().timeoutMs);
    // Redirects are followed, but not from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network()->get(req);
    // Copied now, so both callbacks use the limit that held when the request was sent.
    const qint64 maxBytes = titleRequestLimits().maxBytes;
    // The resource is held weakly: one deleted meanwhile is neither touched nor brought back.
    QPointer<Resource> target(resource);
    // Aborting makes the reply finish with a cancel error, which the handler below turns away, so
    // an oversized answer is dropped while it is still loading.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes](qint64 received, qint64) {
                         if (received > maxBytes) reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, target, maxBytes] {
        reply->deleteLater();
        // Only a failed load ends here; an HTTP error status still has its body read.
        const int e = reply->error();
        // These are Qt's error codes, not HTTP statuses: a 404 answer arrives as 203 and a 500
        // answer as 401. Both ranges mean that the server did answer.
        const bool statusError = (e >= 201 && e <= 299) || (e >= 401 && e <= 499);
        if (e != QNetworkReply::NoError && !statusError) return;
        // The one extra byte tells a body of exactly maxBytes, which is accepted, from a longer
        // one.
        const QByteArray body = reply->read(maxBytes + 1);
        if (body.size() > maxBytes) return;
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (!doc.isObject()) return;
        const QJsonValue title = doc.object().value(QLatin1String("title"));
        if (!title.isString() || title.toString().isEmpty()) return;
        // The null test covers a destroyed object, isDeleted one that still exists but counts as
        // deleted.
        if (!target || target->isDeleted()) return;
        if (target->title() == youtubePlaceholderTitle) target->setTitle(title.toString());
    });
}
