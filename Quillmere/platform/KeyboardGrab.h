#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <thread>

// An active keyboard grab on Qt's own X11 connection, owner_events true so that our own windows still get
// their keys while the window manager's bindings do not fire. The grab is on the root window: a grab on
// one of ours would end whenever it is unmapped (minimised), leaving the keyboard to whoever grabs first.
// A watchdog thread releases the grab on the same connection when the main loop has not run for
// stallTimeoutMs: a hung application must never leave the desktop without a keyboard. A stopped process
// (SIGSTOP) stops its watchdog too and keeps the grab until it continues.
class KeyboardGrab : public QObject {
    Q_OBJECT
public:
    enum class Result { Grabbed, AlreadyGrabbed, NotViewable, Failed, Unavailable };
    static constexpr int stallTimeoutMs = 5000;
    static constexpr int heartbeatMs = 200;

    explicit KeyboardGrab(QObject* parent = nullptr);
    ~KeyboardGrab() override; // releases a grab it holds

    // Grabs the keyboard (again, when held already or taken over by a popup of ours).
    Result grab();
    void release();
    bool isHeld() const { return m_held.load(); }
    // The watchdog let the grab go since the last grab().
    bool releasedByWatchdog() const { return m_watchdogReleased.load(); }

    void setStallTimeoutForTesting(int ms) { m_stallMs.store(ms); }

private:
    void watch();
    QTimer m_heartbeat;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_watchdogReleased{false};
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_beat{0};
    std::atomic<int> m_stallMs{stallTimeoutMs};
    std::thread m_watchdog;
};
