/*
 * Lays out an icon, a borderless text field and a badge in a fixed-size row and reports the result
 * through two callbacks. A text change runs refresh(), which classifies the text once and sets
 * icon and badge from that answer, so the two agree. Return passes the raw text to the submit
 * callback and Escape calls the cancel one; closing the bar and filing the text are left to those
 * callbacks.
 */
#include "focus/QuickCaptureView.h"

#include "app/Icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace {
// The badge's capsule.
class Badge : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Half the height as the radius makes the ends semicircles: a badge 20 pixels high gets a
        // radius of 10.
        const qreal r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
        // Ended before the base class opens its own painter on the same widget; the label then
        // draws its text over the fill.
        p.end();
        QLabel::paintEvent(event);
    }
};
} // namespace

QuickCaptureView::QuickCaptureView(std::function<void(const QString&)> onSubmit,
                                   std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)), m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("quickCapture"));
    setFixedSize(barWidth, barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedWidth(28);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Park a thought…   (start with ? to look it up later)"));
    QFont title3 = m_field->font();
    title3.setPointSizeF(title3.pointSizeF() * 1.4);
    m_field->setFont(title3);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    row->addWidget(m_field, 1);

    m_badge = new Badge(this);
    m_badge->setContentsMargins(8, 4, 8, 4);
    QFont caption = m_badge->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    m_badge->setFont(caption);
    m_badge->setForegroundRole(QPalette::PlaceholderText);
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    connect(m_field, &QLineEdit::textChanged, this, &QuickCaptureView::refresh);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit) m_onSubmit(m_field->text()); // exactly as typed; the submission trims
    });
    auto* escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    // Escape works while the focus is in the bar or a child of it, which includes the field.
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QAction::triggered, this, [this] {
        if (m_onCancel) m_onCancel();
    });
    addAction(escape);
    // textChanged has not fired yet, so the icon and badge for the empty field are set here.
    refresh();
    // Typing goes straight into the field once the bar is in its window.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::ActiveWindowFocusReason); });
}

bool QuickCaptureView::isLookup(const QString& text) {
    qsizetype i = 0;
    // Stops at the first character that is neither space nor tab: for "  ?x" i ends at 2, and for
    // blank or empty text it reaches the size, which gives false.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    return i < text.size() && text[i] == u'?';
}

QString QuickCaptureView::badgeText() const {
    return m_badge->text();
}

void QuickCaptureView::refresh() {
    const bool lookup = isLookup(m_field->text());
    m_symbol = lookup ? QStringLiteral("arrow.uturn.down.circle") : QStringLiteral("parkingsign.circle");
    m_icon->setPixmap(symbolIcon(m_symbol).pixmap(22, 22));
    m_badge->setText(lookup ? QStringLiteral("Lookup Later") : QStringLiteral("Parking Lot"));
}
