#pragma once

#include <QAbstractButton>
#include <QColor>

// One filter chip: an optional dot, the title and the count, in a capsule.
class HighlightChip : public QAbstractButton {
    Q_OBJECT
public:
    HighlightChip(bool dot, const QString& title, int count, const QColor& color, QWidget* parent = nullptr);
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dot;
    int m_count;
    QColor m_color;
};
