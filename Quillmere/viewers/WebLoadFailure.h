#pragma once

#include <QString>

class QWebEngineLoadingInfo;

// What the web and video viewers say when their page does not load.
namespace WebLoadFailure {

inline const QString timeoutText = QStringLiteral("The request timed out.");
inline const QString crashText = QStringLiteral("The page stopped working.");

// The text for a failed load, from its error domain and code.
QString text(const QWebEngineLoadingInfo& info);
// The text for an address that answers with a file of the given type instead of a page.
QString notAWebPageText(const QString& mimeType);
// The load was cancelled (by a newer one, by stop(), or by the navigation policy): no failure.
bool isCancelled(const QWebEngineLoadingInfo& info);

} // namespace WebLoadFailure
