/*
 * Turns one left-button drag over the viewer into a capture request. A press is only remembered;
 * movement past the threshold makes it a drag with two corners, and painting and release both
 * derive the rectangle from those corners through selection(). Release clears the drag, ends snip
 * mode on the bridge and then schedules the capture from local copies, because the overlay may be
 * gone by the time the timer fires. Cancelling leaves the same way but schedules nothing.
 */
#include "workspace/SnipOverlay.h"

#include "app/AppState.h"
#include "app/Formatters.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The instruction capsule: a translucent pill in the window colour.
class SnipCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1-wide pen is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside the widget instead of losing its outer half at the edge.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = shape.height() / 2;
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.92);
        QColor border = palette().color(QPalette::Mid);
        border.setAlphaF(0.6);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, radius, radius);
    }
};

} // namespace

SnipOverlay::SnipOverlay(ViewerBridge* bridge, QWidget* parent) : QWidget(parent), m_bridge(bridge) {
    // This default captures nothing of the overlay, so the copy taken in finishDrag() can run
    // after the overlay is deleted.
    onImage = [](std::optional<QImage> image) { AppState::shared().addSnip(std::move(image)); };
    setCursor(Qt::CrossCursor);
    setMouseTracking(false);
    // Mouse events that no handler accepts stop here rather than passing to the parent.
    setAttribute(Qt::WA_NoMousePropagation);

    m_capsule = new SnipCapsule(this);
    // The capsule keeps the window's colours whatever the viewer beneath has set.
    QPalette colours = m_capsule->palette();
    const QPalette window = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                     QPalette::ButtonText, QPalette::Mid, QPalette::Text, QPalette::Base})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, role, window.color(group, role));
    m_capsule->setPalette(colours);
    auto* row = new QHBoxLayout(m_capsule);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 12.0 / 13.0);
    m_capsule->setFont(callout);
    m_instruction = new QLabel(QStringLiteral("Drag to snip a region"), m_capsule);
    m_instruction->setTextFormat(Qt::PlainText);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), m_capsule);
    m_cancelButton->setCursor(Qt::ArrowCursor);
    m_cancelButton->setAutoDefault(false);
    row->addWidget(m_instruction, 0, Qt::AlignVCenter);
    row->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    connect(m_cancelButton, &QPushButton::clicked, this, &SnipOverlay::cancel);
    placeCapsule();
}

QPointF SnipOverlay::clampedPoint(QPointF point, QSizeF size) {
    // Raising the upper bound to 0 keeps std::clamp's low <= high condition for an invalid size
    // such as (-1, -1). In 800 x 600, the point (-5, 700) becomes (0, 600).
    return {std::clamp(point.x(), 0.0, std::max(0.0, size.width())),
            std::clamp(point.y(), 0.0, std::max(0.0, size.height()))};
}

QRectF SnipOverlay::selectionRect(QPointF start, QPointF current, QSizeF size) {
    const QPointF end = clampedPoint(current, size);
    // The corners are put in order, so a drag in any direction has a non-negative size. From (200,
    // 150) to (50, 400) in 300 x 300, the end is held at (50, 300), giving origin (50, 150) and
    // size 150 x 150.
    return {QPointF(std::min(start.x(), end.x()), std::min(start.y(), end.y())),
            QSizeF(std::abs(start.x() - end.x()), std::abs(start.y() - end.y()))};
}

bool SnipOverlay::isCapturable(const QRectF& rect) {
    return rect.width() > minimumCaptureSide && rect.height() > minimumCaptureSide;
}

std::optional<QRectF> SnipOverlay::selection() const {
    if (!m_start || !m_current) return std::nullopt;
    return selectionRect(*m_start, *m_current, size());
}

void SnipOverlay::cancel() {
    // The state is cleared before the bridge is told, since leaving snip mode makes the workspace
    // dismiss this overlay.
    m_press.reset();
    m_start.reset();
    m_current.reset();
    update();
    if (m_bridge) m_bridge->setIsSnipping(false);
}

void SnipOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<QRectF> selected = selection();
    QPainterPath dimming;
    // Under the odd-even rule a point inside both rectangles counts twice and stays unfilled,
    // which leaves the selection clear.
    dimming.setFillRule(Qt::OddEvenFill);
    dimming.addRect(QRectF(QPointF(0, 0), QSizeF(size())));
    if (selected) dimming.addRect(*selected);
    QColor shade(Qt::black);
    shade.setAlphaF(dimmingOpacity);
    painter.fillPath(dimming, shade);
    if (selected) {
        // Drawn inside the selection's edges.
        const qreal inset = outlineWidth / 2;
        painter.setPen(QPen(accentColor(), outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selected->adjusted(inset, inset, -inset, -inset));
    }
}

void SnipOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_press = event->position();
}

void SnipOverlay::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_press) return;
    if (!m_start) {
        const QPointF moved = event->position() - *m_press;
        // The distance is a straight line: a move of (1, 1) is about 1.41 and still a click, while
        // (2, 0) starts the drag. It then starts from the press point, so the first stretch isn't
        // lost.
        if (std::hypot(moved.x(), moved.y()) < minimumDragDistance) return;
        m_start = m_press;
    }
    m_current = clampedPoint(event->position(), size());
    update();
}

void SnipOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !m_press) return;
    // The release position isn't read; the rectangle ends at the last move.
    m_press.reset();
    if (m_start) finishDrag(); // a click or a drag under 2 points changes nothing
}

void SnipOverlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void SnipOverlay::resizeEvent(QResizeEvent*) {
    placeCapsule();
}

void SnipOverlay::placeCapsule() {
    m_capsule->adjustSize();
    m_capsule->move((width() - m_capsule->width()) / 2, capsuleTopMargin);
}

void SnipOverlay::finishDrag() {
    // Read before the corners are reset, since selection() is built from them.
    const std::optional<QRectF> rect = selection();
    m_start.reset();
    m_current.reset();
    update();
    // Ending snip mode may take this overlay down: nothing below touches it.
    const QPointer<ViewerBridge> bridge = m_bridge;
    const ViewerBridge::ImageCompletion deliver = onImage;
    // The wait lets the event loop carry out the overlay's deferred deletion before the region is
    // captured.
    const int delay = captureDelayMs;
    // Snip mode ends for a drag too small to capture as well.
    if (bridge) bridge->setIsSnipping(false);
    if (!bridge || !rect || !isCapturable(*rect)) return;
    // The bridge is the timer's context: a bridge replaced (and so deleted) meanwhile drops the call.
    QTimer::singleShot(delay, bridge.data(), [bridge, area = *rect, deliver] {
        if (!bridge || !bridge->captureRegion) return;
        ViewerBridge::ImageCompletion done = deliver;
        if (!done) done = [](std::optional<QImage>) {};
        bridge->captureRegion(area, std::move(done));
    });
}
