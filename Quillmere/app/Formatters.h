#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

// A fraction as a whole percentage, halves away from zero ("13%"); non-finite reads "0%".
QString percentText(double fraction);
// A duration as "59s", "1m" or "1h 0m"; non-finite reads "0s".
QString durationText(double seconds);

// The accent colour of views, from the resource "AccentColor"; accentNSColor falls back to the desktop's
// highlight colour when the resource has none.
QColor accentColor();
QColor accentNSColor();
// Tints a widget and what it holds with the accent colour: selections, default buttons, links, progress
// and checked controls.
void applyAccentTint(QWidget* widget);

// The look the floating panels share: a translucent window-coloured fill and a 1-point border in the
// separator colour at 60 % opacity, inside a capsule (radius < 0) or a rounded rectangle.
void paintFloatingPanel(QWidget* widget, qreal radius = -1, qreal opacity = 0.96);

// A small coloured capsule label.
class Tag : public QLabel {
    Q_OBJECT
public:
    Tag(const QString& text, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
