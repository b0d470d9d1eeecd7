#pragma once

#include <QWidget>

class QLabel;

// One figure of a summary: a caption with its symbol above a large value on one line. The value shrinks
// to 70 % of its size before it is cut with an ellipsis. Takes an equal share of the row it sits in.
class StatTile : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumScale = 0.7;
    static constexpr int padding = 12;
    static constexpr qreal cornerRadius = 10;

    StatTile(const QString& title, const QString& symbol, const QString& value, QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& symbol, const QString& value);
    QString title() const { return m_titleText; }
    QString symbol() const { return m_symbol; }
    QString value() const { return m_valueText; }
    // What the value label shows (the value, or the value cut with an ellipsis) and at what scale.
    QString shownValue() const;
    double valueScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitValue();

    QString m_titleText;
    QString m_symbol;
    QString m_valueText;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_value;
    QFont m_valueFont;
    double m_scale = 1;
};
