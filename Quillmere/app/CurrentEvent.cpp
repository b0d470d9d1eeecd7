/*
 * Remembers the type of the press or release being delivered, so code run from its handlers can
 * ask what set it off. An application-wide filter records each type and queues its own reset, and
 * the static queries read that record.
 */
#include "app/CurrentEvent.h"

#include <QCoreApplication>

CurrentEvent* CurrentEvent::s_watch = nullptr;

CurrentEvent::CurrentEvent(QObject* parent) : QObject(parent) {}

void CurrentEvent::install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (s_watch || !app) return;
    s_watch = new CurrentEvent(app);
    app->installEventFilter(s_watch);
    // The watch is a child of the application and dies with it; clearing the pointer makes type()
    // answer None from then on.
    connect(s_watch, &QObject::destroyed, [] { s_watch = nullptr; });
}

QEvent::Type CurrentEvent::type() {
    return s_watch ? s_watch->m_type : QEvent::None;
}

bool CurrentEvent::isKeyPress() {
    const QEvent::Type t = type();
    return t == QEvent::KeyPress || t == QEvent::ShortcutOverride || t == QEvent::Shortcut;
}

bool CurrentEvent::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: {
        m_type = event->type();
        const quint64 serial = ++m_serial;
        // Runs once the delivery of this event (and whatever it triggers) is over.
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                // A later event may have been recorded meanwhile. If a press took serial 1 and a
                // release 2, the reset queued for 1 leaves the release's type alone.
                if (m_serial == serial) m_type = QEvent::None;
            },
            Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
