#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <optional>

// Which navigations and new windows the web viewer's page may make: pure rules over what is known of a
// request, with no page behind them.
namespace WebNavigationPolicy {

// What the viewer shows (WebController::Stage).
enum class Stage {
    fetchingForReader, // the page loads (hidden) to be turned into the reader page
    reader,            // the reader page built from the extracted article
    original,          // the page itself
};

// What a navigation of the page is, as far as the policy needs to know.
enum class Kind {
    link,
    typed,
    formSubmission,
    backForward,
    reload,
    redirect,
    other,
    external /* a scheme the engine would hand to the desktop */
};

enum class Decision {
    allow,
    saveForLater,   // cancelled; a Lookup Later capture with the toast "Link saved to Lookup Later"
    handOver,       // cancelled; given to AppState::openLink
    followInReader, // cancelled; the fragment is followed inside the reader page
    refuse,         // cancelled; nothing else
};

struct Facts {
    Stage stage = Stage::original;
    Kind kind = Kind::link;
    QUrl url;
    bool mainFrame = true;
    bool readerPageLoad = false; // the reader page the controller itself is loading
    bool samePage = false;       // isSamePage(url, the resource's address)
    bool userGesture = true;     // the learner clicked or typed in the view just before
    // The page went to this address by itself before, and that load failed.
    bool failedByPageBefore = false;
};

enum class WindowDecision { refuse, handOver, loadHere };

Decision decide(const Facts& facts);
WindowDecision decideNewWindow(Stage stage, bool locked, const QUrl& url);
// The engine's navigation type as the policy knows it.
Kind kindOf(QWebEnginePage::NavigationType type);
// http, https, about, data, blob.
bool isWebScheme(const QString& scheme);
// The address without its fragment, its path normalised (an http(s) address with no path gets "/").
QString withoutFragment(const QUrl& url);
// The link leads to a fragment of the resource's own page.
bool isSamePage(const QUrl& link, const std::optional<QUrl>& resourceURL);

} // namespace WebNavigationPolicy
