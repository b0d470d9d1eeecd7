/*
 * Shows a flattened outline in a popup and reports which entry was chosen. setItems keeps a copy
 * of the entries and builds one list row for each, with the label as display text and the depth
 * under Qt::UserRole; the row delegate reads both to measure and paint. A click or activation
 * turns the row number back into an entry and emits activated, without hiding the popup here.
 */
#include "viewers/pdf/PDFOutlinePopover.h"

#include "viewers/pdf/PDFScreenParts.h"

#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Outline rows: indented by depth, medium weight and primary colour at the top level, secondary below,
// at most two lines.
class OutlineRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kMaxLines = 2;
    static constexpr int kPadding = 4;

    static QFont fontFor(const QStyleOptionViewItem& option, int depth) {
        QFont f = option.font;
        if (depth == 0) f.setWeight(QFont::Medium);
        return f;
    }

    // The lines of text laid out in width, the last one elided.
    static QStringList lines(const QString& text, const QFont& font, int width) {
        QStringList out;
        QTextLayout layout(text, font);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The width decides how much text the line takes, so textLength is meaningful only
            // after this.
            line.setLineWidth(width);
            // The last allowed line takes all the remaining text, not just what fits, so
            // elidedText sees the overflow and adds the ellipsis. A label that would wrap to five
            // lines gives its first line and one elided line.
            if (out.size() == kMaxLines - 1) {
                const QString rest = text.mid(line.textStart()).simplified();
                out.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
                break;
            }
            out.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return out;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int depth = index.data(Qt::UserRole).toInt();
        const QFont f = fontFor(option, depth);
        // Takes off the same indent and padding as paint, so the lines counted are the lines
        // drawn: a row 318 wide at depth 2 leaves 318 - 28 - 8 = 282. The floor of 40 keeps a very
        // deep entry from being laid out in a zero or negative width.
        const int width =
            std::max(40, option.rect.width() - depth * PDFOutlinePopover::kIndentPerDepth - 2 * kPadding);
        const int n = std::max(1, int(lines(index.data(Qt::DisplayRole).toString(), f, width).size()));
        return QSize(option.rect.width(), n * QFontMetrics(f).lineSpacing() + 2 * kPadding);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text cleared, the style draws only the row's background and selection; the
        // label is drawn below, where the indent and the line limit apply.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const int depth = index.data(Qt::UserRole).toInt();
        const QFont f = fontFor(option, depth);
        const QRect r = option.rect.adjusted(kPadding + depth * PDFOutlinePopover::kIndentPerDepth, kPadding,
                                             -kPadding, -kPadding);
        painter->save();
        painter->setFont(f);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(selected     ? option.palette.color(QPalette::HighlightedText)
                        : depth == 0 ? option.palette.color(QPalette::Text)
                                     : secondaryColor(option.palette));
        int y = r.top();
        const int spacing = QFontMetrics(f).lineSpacing();
        for (const QString& line : lines(text, f, r.width())) {
            painter->drawText(QRect(r.left(), y, r.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += spacing;
        }
        painter->restore();
    }
};

} // namespace

PDFOutlinePopover::PDFOutlinePopover(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_NoMouseReplay); // the press that closes it does not reach the button again
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    // The placeholder has to be added before the list: setItems and showsPlaceholder take index 0
    // for it and 1 for the list.
    m_stack->addWidget(
        unavailableView(QStringLiteral("No Table of Contents"),
                        pdfScreenIcon(QStringLiteral("list.bullet.indent"), QStringLiteral("view-list-symbolic")),
                        QStringLiteral("This PDF doesn’t include an outline."), m_stack));
    m_list = new QListWidget(m_stack);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegate(new OutlineRowDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWordWrap(true);
    m_list->setUniformItemSizes(false);
    m_stack->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_items.size()) Q_EMIT activated(m_items[row]);
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_items.size()) Q_EMIT activated(m_items[row]);
    });
}

// Rows are added in the order of items, so a row number is also an index into m_items; sorting the
// list alone would make a click emit the wrong entry.
void PDFOutlinePopover::setItems(const QList<PDFController::OutlineItem>& items) {
    m_items = items;
    m_list->clear();
    for (const PDFController::OutlineItem& item : items) {
        auto* row = new QListWidgetItem(item.label, m_list);
        row->setData(Qt::UserRole, item.depth);
        row->setToolTip(item.label);
    }
    m_stack->setCurrentIndex(items.isEmpty() ? 0 : 1);
}

bool PDFOutlinePopover::showsPlaceholder() const {
    return m_stack->currentIndex() == 0;
}

// Runs however the popup goes away, by a press outside or a call to hide, so closed is emitted in
// this one place.
void PDFOutlinePopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}
