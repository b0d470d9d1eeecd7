#pragma once

#include <QGraphicsEffect>
#include <QImage>

// What the floating panels (selection bar, translation card, toast) draw around themselves: a soft black
// shadow below the panel, and an opacity for their fades. The shadow is drawn outside the widget's
// rectangle, so it never changes the panel's geometry or where it takes clicks.
class FloatingPanelEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    struct Shadow {
        qreal opacity; // of black
        qreal radius;  // blur radius, points
        qreal dy;      // offset down, points
    };
    // The shadow of the selection bar and the translation card, and the toast's.
    static constexpr Shadow panelShadow{0.15, 10, 3};
    static constexpr Shadow toastShadow{0.12, 8, 2};

    explicit FloatingPanelEffect(Shadow shadow, QObject* parent = nullptr);

    Shadow shadow() const { return m_shadow; }
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QRectF boundingRectFor(const QRectF& rect) const override;

    // The shadow for an image of the panel: its alpha blurred (three box passes, close to a Gaussian of
    // half the radius), in black at the shadow's opacity; the same size as the image.
    static QImage shadowImage(const QImage& source, qreal radius, qreal opacity);

protected:
    void draw(QPainter* painter) override;

private:
    Shadow m_shadow;
    qreal m_opacity = 1.0;
    QImage m_cache;
    QSize m_cacheSize;
};
