#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The toast's content: shield, message, bullet, End Focus.
class ShieldToastView : public QWidget {
    Q_OBJECT
public:
    ShieldToastView(const QString& appName, std::function<void()> onEnd, QWidget* parent = nullptr);
    QPushButton* endButton() const { return m_end; }
    QString message() const;

private:
    QLabel* m_text;
    QPushButton* m_end;
};
