#pragma once

#include <QWidget>

class QLabel;

// One line above the viewer with the running session's goal.
class GoalStrip : public QWidget {
    Q_OBJECT
public:
    explicit GoalStrip(QWidget* parent);
    void setGoal(const QString& goal);
    QString goal() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};
