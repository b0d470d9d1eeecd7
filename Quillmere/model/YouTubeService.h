#pragma once

#include <QString>
#include <QUrl>

// Every address of the outside video service and its sign-in service, in one place. Tests point them
// at local servers with setYouTubeServiceForTesting.
struct YouTubeService {
    QString domain = QStringLiteral("youtube.com");      // host tests: this name or a subdomain
    QString webHost = QStringLiteral("www.youtube.com"); // watch page and oEmbed
    QString shortLinkHost = QStringLiteral("youtu.be");  // short links: path = video id
    QString privacyEmbedDomain = QStringLiteral("youtube-nocookie.com");
    QString consentHost = QStringLiteral("consent.youtube.com");
    // The site's own page that a finished sign-in passes through on its way back ("next").
    QString siteSignInPath = QStringLiteral("/signin");
    QString signInHost = QStringLiteral("accounts.google.com");
    QString signInDomain = QStringLiteral("google.com");
    QString signInCookie = QStringLiteral("SAPISID");
    QString scheme = QStringLiteral("https"); // tests may use http on loopback
    int port = -1;                            // tests: the loopback server's port

    // "https://youtu.be/": the short-link base, ending in "/".
    QString shortLinkBase() const;
    // scheme://webHost/watch?v=<id>[&t=<seconds>s]
    QUrl watchURL(const QString& videoID, qint64 startSeconds = -1) const;
    // scheme://webHost/oembed?url=<watch address>&format=json
    QUrl oEmbedURL(const QString& watchAddress) const;
    // scheme://signInHost/ServiceLogin?service=youtube&continue=<site root>
    QUrl signInURL() const;
    QUrl siteRoot() const;
};

const YouTubeService& youtubeService();
void setYouTubeServiceForTesting(const YouTubeService& service);

// The host is the name itself or a subdomain of it (a dot before the name); both lower-cased.
bool hostMatchesDomain(const QString& host, const QString& domain);
