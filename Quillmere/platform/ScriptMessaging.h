#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>

class QWebEnginePage;

// Script message handlers for page scripts that expect window.webkit.messageHandlers.<name>.postMessage.
// Everything lives in the page's application world (QWebEngineScript::ApplicationWorld), never in the
// page's own world: qwebchannel.js and a small shim are injected there at document creation, and the
// page's web channel is bound to that world only. The channel publishes one object per handler with a
// single method, postMessage. A page's own scripts can neither post these messages nor see the channel.

using ScriptMessageCallback = std::function<void(const QJsonValue& body)>;

// Registers the handler under name (a JavaScript identifier; anything else is refused and returns
// false). Messages posted before the channel has connected are queued by the shim and delivered in
// order. A second handler under the same name replaces the first.
bool addScriptMessageHandler(QWebEnginePage* page, const QString& name, ScriptMessageCallback callback);

// Removes every handler of the page: later messages go nowhere (posting fails silently in the page).
void removeAllScriptMessageHandlers(QWebEnginePage* page);

// The source of the shim for one handler name (exposed for tests).
QString scriptMessageShim(const QString& name);
