#pragma once

#include <QString>

class QWebEngineProfile;

// The user agent of every web view the application makes.
inline constexpr char desktopUserAgent[] =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Safari/605.1.15";

// Call before the application object exists: as root, and only then, switches the engine's sandbox
// off (Chromium refuses to start sandboxed as root).
void prepareWebEngine();

// The one persistent profile of the application, shared by every web view (so cookies are shared and
// kept across launches). Its storage and cache live in the data folder ("WebEngine"), its user agent
// is desktopUserAgent, and the engine never hands a link to the desktop's URL handlers itself: such
// links reach the application (see WebController) and leave only through AppState::openLink.
// Made at first use, after the application object; owned by the application object.
QWebEngineProfile* sharedWebProfile();

// The folder of the profile's storage: dataFolderURL() + "/WebEngine".
QString webProfileStoragePath();
