/*
 * Carries messages from scripts in a page's application world to C++ callbacks over a QWebChannel.
 * addScriptMessageHandler() injects the channel library and a shim for the name, then registers a
 * MessagePort under that name. In the page, the shim's postMessage queues bodies until the channel
 * connects, then passes them to the port, which calls the callback. The page owns the channel and
 * the channel owns the ports.
 */
#include "platform/ScriptMessaging.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

constexpr char kChannelScriptName[] = "qm-webchannel";

// The one object the channel publishes for a handler: a single method, nothing else of its own.
class MessagePort : public QObject {
    Q_OBJECT
public:
    MessagePort(ScriptMessageCallback callback, QObject* parent)
        : QObject(parent), m_callback(std::move(callback)) {}
    Q_INVOKABLE void postMessage(const QJsonValue& body) {
        if (m_callback) m_callback(body);
    }
    // The port outlives deregistration until deleteLater() takes effect; with the callback
    // cleared, a call that still arrives in between does nothing.
    void disconnectCallback() { m_callback = {}; }

private:
    ScriptMessageCallback m_callback;
};

bool isIdentifier(const QString& name) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

// An empty result means the resource could not be read, which addScriptMessageHandler() reports as
// failure.
QString channelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript applicationWorldScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    return script;
}

// Finds the page's channel by its object name or creates it, so all handlers of a page share one
// channel.
QWebChannel* channelOf(QWebEnginePage* page) {
    if (auto* channel =
            page->findChild<QWebChannel*>(QStringLiteral("qm-channel"), Qt::FindDirectChildrenOnly))
        return channel;
    auto* channel = new QWebChannel(page);
    channel->setObjectName(QStringLiteral("qm-channel"));
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    return channel;
}

} // namespace

QString scriptMessageShim(const QString& name) {
    // The name is an identifier (checked by the caller), so it may stand in the source as it is.
    return QStringLiteral(R"JS((function () {
  var name = '%1';
  var w = window.webkit = window.webkit || {};
  var handlers = w.messageHandlers = w.messageHandlers || {};
  var queue = [], port = null;
  handlers[name] = Object.freeze({
    postMessage: function (body) {
      if (port) port.postMessage(body); else queue.push(body);
    }
  });
  if (typeof QWebChannel !== 'function' || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    port = channel.objects[name] || null;
    if (!port) { queue = []; return; }
    while (queue.length) port.postMessage(queue.shift());
  });
})();
)JS")
        .arg(name);
}

bool addScriptMessageHandler(QWebEnginePage* page, const QString& name, ScriptMessageCallback callback) {
    if (!page || !isIdentifier(name)) return false;
    QWebEngineScriptCollection& scripts = page->scripts();
    // The library goes in once per page and ahead of the shims, which look for QWebChannel when
    // they run.
    if (scripts.find(QString::fromLatin1(kChannelScriptName)).isEmpty()) {
        const QString library = channelLibrary();
        if (library.isEmpty()) return false;
        scripts.insert(applicationWorldScript(QString::fromLatin1(kChannelScriptName), library));
    }
    // The shim stays in the collection after its handler is removed or replaced, so it is looked
    // up first; a second copy would set up the same name twice in each document.
    const QString shimName = QStringLiteral("qm-handler-") + name;
    if (scripts.find(shimName).isEmpty())
        scripts.insert(applicationWorldScript(shimName, scriptMessageShim(name)));

    QWebChannel* channel = channelOf(page);
    // The old port has to leave the channel before the new one takes over its name.
    if (QObject* old = channel->registeredObjects().value(name)) {
        channel->deregisterObject(old);
        if (auto* port = qobject_cast<MessagePort*>(old)) port->disconnectCallback();
        old->deleteLater();
    }
    channel->registerObject(name, new MessagePort(std::move(callback), channel));
    return true;
}

void removeAllScriptMessageHandlers(QWebEnginePage* page) {
    if (!page) return;
    auto* channel = page->findChild<QWebChannel*>(QStringLiteral("qm-channel"), Qt::FindDirectChildrenOnly);
    if (!channel) return;
    // This is a copy of the registry, so deregistering inside the loop does not disturb the
    // iteration.
    const auto objects = channel->registeredObjects();
    for (QObject* object : objects) {
        channel->deregisterObject(object);
        if (auto* port = qobject_cast<MessagePort*>(object)) port->disconnectCallback();
        object->deleteLater();
    }
}

#include "ScriptMessaging.moc"
