#pragma once

#include <QWidget>

// One line of plain text that asks for its whole width but can be made as narrow as needed, and then
// shows the text elided ("…") where it was told to.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The text as it is drawn at the present width.
    QString shownText() const;
    bool isElided() const { return m_shown != m_line; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    Qt::TextElideMode m_mode;
    QString m_text;
    QString m_line; // the text on one line
    QString m_shown;
    int m_textWidth = 0;
};
