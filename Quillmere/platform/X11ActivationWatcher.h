#pragma once

#include "platform/ActivationSource.h"
#include "platform/AppIdentityResolver.h"

#include <QAbstractNativeEventFilter>
#include <optional>

// Watches _NET_ACTIVE_WINDOW on the root window (PropertyNotify on Qt's own connection) and reports each
// change of the application in front.
class X11ActivationWatcher : public ActivationSource, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11ActivationWatcher(QObject* parent = nullptr);
    ~X11ActivationWatcher() override;

    void start() override;
    void stop() override;
    bool isRunning() const { return m_running; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void check();
    std::optional<AppIdentityResolver> m_resolver;
    QString m_lastKey;
    bool m_running = false;
};
