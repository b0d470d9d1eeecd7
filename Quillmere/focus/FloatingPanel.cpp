/*
 * Wraps one content widget in a frameless window that stays on top. The constructor asks once
 * whether a compositor runs, and that answer holds for the panel's life: with one the background
 * is translucent, without one resizeEvent() cuts the corners with a mask. The size is fixed there
 * too, so position() can centre the panel before present() shows it.
 */
#include "focus/FloatingPanel.h"

#include "app/Formatters.h"
#include "focus/FocusEngine.h"
#include "focus/LockController.h"
#include "platform/X11Windows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

FloatingPanel::FloatingPanel(QWidget* content, Focus focus, qreal radius)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           (focus == Focus::Never ? Qt::WindowDoesNotAcceptFocus : Qt::WindowFlags())),
      m_radius(radius), m_translucent(X11Windows::compositorRunning()) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (focus == Focus::Never) setAttribute(Qt::WA_ShowWithoutActivating);
    if (m_translucent) setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setFixedSize(content->sizeHint());
}

void FloatingPanel::position(int topInset) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // A 600-wide panel on an area 1920 wide starting at x 0 lands at x 660.
    move(area.left() + (area.width() - width()) / 2, area.top() + topInset);
}

void FloatingPanel::present() {
    // Over the kiosk during Lock: window managers keep a window's transients above it, in its layer.
    if (LockController* lock = FocusEngine::shared().lock(); lock && lock->isEngaged() && lock->window()) {
        // Creates the native window if need be; before the first show windowHandle() would be
        // null.
        winId();
        windowHandle()->setTransientParent(lock->window()->windowHandle());
    }
    show();
    raise();
    // Asked of the mapped window: the map request went out first on the same connection.
    X11Windows::setOnAllDesktops(windowHandle());
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    paintFloatingPanel(this, m_radius, m_translucent ? 0.96 : 1.0);
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_translucent) return;
    // A panel 48 high with a negative radius gets corners of 24, a half circle at each end.
    const qreal corner = m_radius < 0 ? height() / 2.0 : m_radius;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), corner, corner);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void FloatingPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (onCancel) onCancel();
        // Accepted even without onCancel, so Escape goes no further.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
