/*
 * Times a press and draws its progress. Press, drift and release all go through pressingChanged(),
 * which runs two separate clocks: m_hold decides when the hold is complete, while m_fill only
 * animates the progress property that paintEvent() reads. A full bar therefore completes nothing
 * by itself.
 */
#include "focus/HoldToEndButton.h"

#include "app/Formatters.h"
#include "app/Icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QString kLabel = QStringLiteral("Hold to End Focus");
}

HoldToEndButton::HoldToEndButton(std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), m_onComplete(std::move(onComplete)), m_fill(this, "progress") {
    setObjectName(QStringLiteral("holdToEnd"));
    setToolTip(QStringLiteral("Locked — press and hold for 3 seconds to end Focus"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QFont callout = font();
    callout.setWeight(QFont::Medium);
    setFont(callout);
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (m_onComplete) m_onComplete();
    });
}

void HoldToEndButton::setProgress(qreal p) {
    m_progress = std::clamp(p, 0.0, 1.0);
    update();
}

void HoldToEndButton::setDurationsForTesting(int hold, int drain) {
    m_holdMs = hold;
    m_drainMs = drain;
}

QSize HoldToEndButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Left margin 10, icon 16, gap 6, the text, right margin 10. The label in paintEvent() starts
    // at 32, the sum of the first three, so change both together.
    return {10 + 16 + 6 + fm.horizontalAdvance(kLabel) + 10, std::max(fm.height(), 16) + 8};
}

void HoldToEndButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // Clipping to the capsule keeps a short bar, whose own corners are tighter, inside the rounded
    // end.
    p.setClipPath(capsule);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.08);
    p.fillPath(capsule, track);
    if (m_progress > 0) {
        QColor fill = accentNSColor();
        fill.setAlphaF(0.35);
        QPainterPath bar;
        const QRectF filled(r.left(), r.top(), r.width() * m_progress, r.height());
        bar.addRoundedRect(filled, r.height() / 2, r.height() / 2);
        p.fillPath(bar, fill);
    }
    const QIcon lock = symbolIcon(QStringLiteral("lock.fill"));
    const int x = 10;
    lock.paint(&p, QRect(x, (height() - 16) / 2, 16, 16));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(x + 22, 0, width() - x - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, kLabel);
}

void HoldToEndButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressAt = event->position().toPoint();
    pressingChanged(true);
}

void HoldToEndButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPoint d = event->position().toPoint() - m_pressAt;
    // Squares are compared, so no root is needed: a drift of (24, 32) gives 1600 and still holds,
    // (25, 32) gives 1649 and cancels. Moving back does not resume the hold; it takes a new press.
    if (d.x() * d.x() + d.y() * d.y() > maxMovement * maxMovement) pressingChanged(false);
}

void HoldToEndButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressingChanged(false);
}

void HoldToEndButton::pressingChanged(bool pressed) {
    // Makes the release after a cancelled drift harmless, since the drain is already under way.
    if (pressed == m_pressed) return;
    m_pressed = pressed;
    m_fill.stop();
    // The fill continues from where it stands. Released halfway it drains from 0.5, and pressed
    // again at 0.2 it grows from 0.2 to 1 over the full hold time, in step with the timer.
    m_fill.setStartValue(m_progress);
    if (pressed) {
        m_hold.start(m_holdMs); // the gesture's own timer always starts at the press
        m_fill.setEndValue(1.0);
        m_fill.setDuration(m_holdMs);
        m_fill.setEasingCurve(QEasingCurve::Linear);
    } else {
        m_hold.stop();
        m_fill.setEndValue(0.0);
        m_fill.setDuration(m_drainMs);
        m_fill.setEasingCurve(QEasingCurve::OutCubic);
    }
    m_fill.start();
}
