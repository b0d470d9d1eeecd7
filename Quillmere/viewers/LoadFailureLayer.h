#pragma once

#include <QWidget>

class QColor;
class QLabel;
class QPushButton;

// The layer a web or video viewer shows over its page when the page does not load: a symbol, the
// title, the failure text (plain text) in textColor, and "Try Again". The viewer paints its background;
// on a dark one it gives the symbol a colour of its own (the theme's symbols are drawn dark).
class LoadFailureLayer : public QWidget {
    Q_OBJECT
public:
    LoadFailureLayer(const QString& title, const QColor& textColor, QWidget* parent = nullptr,
                     const QColor& symbolColor = QColor());

    QLabel* textLabel() const { return m_text; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }

private:
    QLabel* m_text;
    QPushButton* m_tryAgain;
};
