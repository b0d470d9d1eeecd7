#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class Highlight;
class QLabel;

// One highlight in the Highlights tab: a colour bar, the text (at most five lines), the category tag and
// the position. A click emits clicked; a right click asks for the menu.
class HighlightRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLines = 5;

    HighlightRow(Highlight* highlight, const QString& label, const QColor& color, QWidget* parent = nullptr);
    Highlight* highlight() const { return m_highlight; }
    QLabel* textLabel() const { return m_text; }

Q_SIGNALS:
    void clicked();
    void menuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<Highlight> m_highlight;
    QColor m_color;
    QLabel* m_text;
};
