#include "viewers/web/WebNavigationPolicy.h"

namespace WebNavigationPolicy {

bool isWebScheme(const QString& scheme) {
    const QString s = scheme.toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("about") ||
           s == QLatin1String("data") || s == QLatin1String("blob");
}

Decision decide(const Facts& facts) {
    // Links to other applications count only when the learner just clicked or typed in the page.
    if (facts.kind == Kind::external && !facts.userGesture) return Decision::refuse;
    if (facts.stage == Stage::reader && facts.mainFrame) {
        if (facts.readerPageLoad) return Decision::allow;
        if (facts.samePage) return Decision::followInReader;
        return Decision::saveForLater;
    }
    // A page that keeps sending itself to an address that does not load (a refresh to a lost host) stays.
    if (facts.failedByPageBefore && facts.mainFrame && !facts.userGesture) return Decision::refuse;
    // Nothing but the web's own schemes is loaded; every other link leaves through AppState::openLink,
    // which parks it during Lock.
    if (!isWebScheme(facts.url.scheme())) return Decision::handOver;
    return Decision::allow;
}

WindowDecision decideNewWindow(Stage stage, bool locked, const QUrl& url) {
    if (url.isEmpty()) return WindowDecision::refuse;
    const QString scheme = url.scheme().toLower();
    if (locked) {
        return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? WindowDecision::handOver
                                                                                   : WindowDecision::refuse;
    }
    return stage == Stage::original ? WindowDecision::loadHere : WindowDecision::refuse;
}

QString withoutFragment(const QUrl& url) {
    QUrl plain = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    const QString scheme = plain.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && plain.path().isEmpty())
        plain.setPath(QStringLiteral("/"));
    const QString text = plain.toString(QUrl::FullyEncoded);
    return text.isEmpty() ? url.toString(QUrl::FullyEncoded) : text;
}

bool isSamePage(const QUrl& link, const std::optional<QUrl>& resourceURL) {
    if (!resourceURL || !link.hasFragment()) return false;
    return withoutFragment(link) == withoutFragment(*resourceURL);
}

Kind kindOf(QWebEnginePage::NavigationType type) {
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return Kind::link;
    case QWebEnginePage::NavigationTypeTyped:
        return Kind::typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return Kind::formSubmission;
    case QWebEnginePage::NavigationTypeBackForward:
        return Kind::backForward;
    case QWebEnginePage::NavigationTypeReload:
        return Kind::reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return Kind::redirect;
    default:
        return Kind::other;
    }
}

} // namespace WebNavigationPolicy
