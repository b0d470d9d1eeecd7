#pragma once

#include "app/ViewerBridge.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// Laid over the whole viewer area while the bridge is snipping: dims the viewer, shows the rectangle
// being dragged as a clear hole with an accent outline, and on release ends snip mode and asks the
// viewer for an image of the region, which goes to AppState::addSnip. Points are overlay-local, origin
// top-left, the same as viewer-area points. Esc is routed by the Workspace to cancel().
class SnipOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultCaptureDelayMs = 50;
    static constexpr qreal minimumDragDistance = 2;
    // A rectangle must be larger than this in both directions to be captured.
    static constexpr qreal minimumCaptureSide = 8;
    static constexpr qreal dimmingOpacity = 0.28;
    static constexpr qreal outlineWidth = 1.5;
    static constexpr int capsuleTopMargin = 14;

    explicit SnipOverlay(ViewerBridge* bridge, QWidget* parent = nullptr);

    // point held inside (0, 0)-(size): a negative coordinate becomes 0, one beyond the size the size.
    static QPointF clampedPoint(QPointF point, QSizeF size);
    // The rectangle between start (as it is) and current held inside size.
    static QRectF selectionRect(QPointF start, QPointF current, QSizeF size);
    static bool isCapturable(const QRectF& rect);

    // The rectangle being dragged, none between drags.
    std::optional<QRectF> selection() const;
    // Leaves snip mode without a capture (the Cancel button, Esc).
    void cancel();

    ViewerBridge* bridge() const { return m_bridge; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // Shortened by tests.
    int captureDelayMs = defaultCaptureDelayMs;
    // Where the captured image goes; AppState::shared().addSnip unless a test replaces it.
    ViewerBridge::ImageCompletion onImage;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finishDrag();
    void placeCapsule();

    QPointer<ViewerBridge> m_bridge;
    std::optional<QPointF> m_press; // the button went down here; a drag begins 2 points away
    std::optional<QPointF> m_start;
    std::optional<QPointF> m_current;
    QWidget* m_capsule = nullptr;
    QLabel* m_instruction = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
