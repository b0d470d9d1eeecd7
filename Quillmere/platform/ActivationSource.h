#pragma once

#include "platform/AppIdentity.h"

#include <QObject>

// Reports which application comes to the front. Reports an application, not a window: a second window
// of the application that was already in front is not reported again.
class ActivationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts watching; the application in front now counts as the one last reported.
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // app.isNull(): nothing is active any more.
    void activated(const AppIdentity& app);
};

// Reports what a test tells it to.
class FakeActivationSource : public ActivationSource {
    Q_OBJECT
public:
    using ActivationSource::ActivationSource;
    void start() override { running = true; }
    void stop() override { running = false; }
    void activate(const AppIdentity& app) { Q_EMIT activated(app); }
    bool running = false;
};
