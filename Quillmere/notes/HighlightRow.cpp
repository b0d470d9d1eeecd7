/*
 * Shows one highlight as a painted colour bar beside a text label and a line with its tag and
 * position. The constructor copies the text and position into labels, so a later change to the
 * highlight needs a new row. Mouse input only leaves as signals; the owner decides what a click or
 * a menu request does.
 */
#include "notes/HighlightRow.h"

#include "app/Formatters.h"
#include "model/Models.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kBarWidth = 4;
}

HighlightRow::HighlightRow(Highlight* highlight, const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent), m_highlight(highlight), m_color(color) {
    setObjectName(QStringLiteral("highlightRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // The left margin of 14 keeps the layout clear of the bar: 4 for the bar, 10 as a gap.
    row->setContentsMargins(kBarWidth + 10, 4, 0, 4);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    // At most five lines: the text's own lines cut here, long wrapped lines by the height below.
    QString text = highlight ? highlight->text() : QString();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A text of seven lines keeps its first five, with "…" on the end of the fifth.
    if (lines.size() > maxLines) text = lines.mid(0, maxLines).join(QLatin1Char('\n')) + QStringLiteral("…");
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("highlightText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * maxLines);
    // A wrapped label's own minimum is its height at its narrowest, which leaves gaps in the list.
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing());
    // Maximum makes the size hint the upper limit, so a short text does not stretch to fill spare
    // height.
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    stack->addWidget(m_text);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(new Tag(label, color, this));
    // Without a highlight or a usable anchor, the tag stands alone.
    if (highlight && highlight->anchor()) {
        auto* position = new QLabel(highlight->anchor()->label(), this);
        position->setObjectName(QStringLiteral("highlightPosition"));
        position->setTextFormat(Qt::PlainText);
        QFont f = position->font();
        f.setPixelSize(11);
        position->setFont(f);
        QPalette p = position->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        position->setPalette(p);
        meta->addWidget(position);
    }
    meta->addStretch();
    stack->addLayout(meta);
    row->addLayout(stack, 1);
}

void HighlightRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(0, 4, kBarWidth, height() - 8), 2, 2);
}

void HighlightRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void HighlightRow::contextMenuEvent(QContextMenuEvent* event) {
    Q_EMIT menuRequested(event->globalPos());
}
