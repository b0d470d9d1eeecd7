#pragma once

#include <QWidget>

class ElidedLabel;

// One line above the viewer with the running session's goal; a goal longer than the strip ends in "…".
class GoalStrip : public QWidget {
    Q_OBJECT
public:
    explicit GoalStrip(QWidget* parent);
    void setGoal(const QString& goal);
    QString goal() const;
    ElidedLabel* goalLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_text;
};
