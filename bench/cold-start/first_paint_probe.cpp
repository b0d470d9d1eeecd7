// A generic Qt plugin for timing a program's start from outside. Loaded into any Qt program through
// QT_QPA_GENERIC_PLUGINS=firstpaint:<object name>, it waits for the first paint of the widget of that
// name (or of its viewport), and once that paint has reached the window it prints
// "first-paint <CLOCK_MONOTONIC nanoseconds>" on stdout and ends the program's event loop.
#include <QApplication>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(const QString& target) : m_target(target) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<QWidget*>(watched);
        const bool named = widget->objectName() == m_target ||
                           (widget->parentWidget() && widget->parentWidget()->objectName() == m_target);
        if (!named) return false;
        m_seen = true;
        // A zero timer runs once the current repaint, backing-store flush included, is done.
        QTimer::singleShot(0, this, [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first-paint %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    QString m_target;
    bool m_seen = false;
};

} // namespace

class FirstPaintPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "first_paint_probe.json")
public:
    QObject* create(const QString&, const QString& widgetName) override {
        return new FirstPaintProbe(widgetName);
    }
};

#include "first_paint_probe.moc"
