/*
 * Draws a resource's row in the Library list from the record behind the model index, with no
 * widget per row. The static functions turn a resource into words, a symbol name and colours, and
 * paint puts them together. It lets the style draw the background, places the tile at the left,
 * then works from the right edge inwards through percentage, bar and tag, and gives the title and
 * subtitle what is left between. sizeHint measures with the same two fonts as the text column, so
 * a change to one needs the same change in the other.
 */
#include "library/ResourceRow.h"

#include "app/DateFormatting.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "model/Clock.h"
#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {

constexpr qreal tileRadius = 8;
constexpr qreal tileFillOpacity = 0.12;
constexpr qreal tagFillOpacity = 0.15;
constexpr int textSpacing = 3;

// Gives null when the index carries no record or one of another type, and paint then draws
// nothing.
const Resource* resourceOf(const QModelIndex& index) {
    return qobject_cast<const Resource*>(index.data(LiveQuery::RecordRole).value<QObject*>());
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

QColor secondary(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::Text), 0.6);
}

QFont titleFont(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::Medium);
    return f;
}

// Scales the point size, so the base font must be sized in points; a font sized in pixels reports
// -1 here.
QFont captionFont(const QFont& base, qreal factor = 0.85) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    return f;
}

// A symbolic icon drawn in one colour.
QPixmap tinted(const QIcon& icon, int side, const QColor& color, qreal dpr) {
    QPixmap pm = icon.pixmap(QSize(side, side), dpr);
    if (pm.isNull()) return pm;
    QPainter p(&pm);
    // SourceIn keeps the icon's alpha and replaces its colour, so the fill leaves the shape and
    // its soft edges intact.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    return pm;
}

// The URL's host as its text writes it (QUrl lower-cases hosts), when that text holds the same host.
QString writtenHost(const QString& text, const QString& host) {
    const int start = text.indexOf(QLatin1String("://"));
    if (start < 0) return host;
    // With host "example.com", the text "Example.com:8080/a" after the scheme is cut at the slash
    // to "Example.com:8080", then at the port to "Example.com", and is returned with its capital.
    QString authority = text.mid(start + 3);
    const int end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0) authority.truncate(end);
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    const int port = authority.lastIndexOf(QLatin1Char(':'));
    // A bracketed IPv6 address without a port ends in "]", and its last colon belongs to the
    // address, so nothing is cut.
    if (port >= 0 && !authority.endsWith(QLatin1Char(']'))) authority.truncate(port);
    // Where the two differ in more than case, as for an international name that QUrl gave in its
    // encoded form, the URL's host is used.
    return authority.compare(host, Qt::CaseInsensitive) == 0 ? authority : host;
}

} // namespace

// Anything but "pdf" and "youtube" counts as a web page, here and in tileSymbol and kindColor, so
// a new kind needs a branch in all three.
QString ResourceRow::kindWord(const Resource* r) {
    if (r->kindRaw() == QLatin1String("pdf")) return QStringLiteral("PDF");
    if (r->kindRaw() == QLatin1String("youtube")) return QStringLiteral("YouTube");
    const auto url = r->sourceURL();
    if (!url) return QStringLiteral("Web");
    QString host = url->host(QUrl::FullyEncoded);
    if (host.isEmpty()) return QStringLiteral("Web");
    host = writtenHost(r->urlString().value_or(QString()).trimmed(), host);
    host.remove(QStringLiteral("www."));
    return host;
}

QString ResourceRow::tileSymbol(const Resource* r) {
    if (r->kindRaw() == QLatin1String("pdf")) return QStringLiteral("doc.richtext");
    if (r->kindRaw() == QLatin1String("youtube")) return QStringLiteral("play.rectangle");
    return QStringLiteral("globe");
}

QColor ResourceRow::kindColor(const Resource* r) {
    if (r->kindRaw() == QLatin1String("pdf")) return QColor(0xff, 0x95, 0x00);
    if (r->kindRaw() == QLatin1String("youtube")) return QColor(0xff, 0x3b, 0x30);
    return accentColor();
}

QString ResourceRow::statusText(const Resource* r) {
    switch (r->status()) {
    case ResourceStatus::inProgress:
        return QStringLiteral("In Progress");
    case ResourceStatus::done:
        return QStringLiteral("Done");
    case ResourceStatus::toStudy:
        break;
    }
    return QStringLiteral("To Study");
}

QColor ResourceRow::statusColor(const Resource* r, const QPalette& palette) {
    switch (r->status()) {
    case ResourceStatus::inProgress:
        return accentColor();
    case ResourceStatus::done:
        return QColor(0x28, 0xa7, 0x45);
    case ResourceStatus::toStudy:
        break;
    }
    return secondary(palette);
}

QString ResourceRow::openedText(const Resource* r, const QDateTime& now) {
    const auto opened = r->lastOpenedAt();
    if (!opened) return QStringLiteral("Not opened yet");
    return QStringLiteral("Opened ") + relativeDateText(*opened, now);
}

QString ResourceRow::subtitle(const Resource* r, const QDateTime& now) {
    return kindWord(r) + QStringLiteral(" · ") + openedText(r, now);
}

// The row is as tall as the tile or the two text lines, whichever is greater: with line heights 17
// and 14 the text needs 34, the 36 tile wins, and the row is 36 + 12 + 4 = 52 high.
QSize ResourceRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text = QFontMetrics(titleFont(option.font)).height() + textSpacing +
                     QFontMetrics(captionFont(option.font)).height();
    return {option.rect.width(), qMax(tileSize, text) + 2 * verticalPadding + 4};
}

void ResourceRow::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Resource* r = resourceOf(index);
    if (!r) return;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style would draw the title and icon by itself; with both emptied it draws just the row's
    // background and state, and the content goes on top.
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, widget);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = option.palette;
    // The selection is filled with the accent colour: what is drawn in it takes the selected text colour.
    const bool selected = option.state & QStyle::State_Selected;
    // Compares colours without alpha: a web tile in the accent colour switches on a selected row,
    // while the orange of a PDF stays.
    auto onRow = [&](const QColor& c) {
        return selected && c.rgb() == pal.color(QPalette::Highlight).rgb()
                   ? pal.color(QPalette::HighlightedText)
                   : c;
    };
    const QRect box = option.rect.adjusted(10, verticalPadding, -12, -verticalPadding);
    const int midY = box.center().y();

    // Kind tile.
    const QRectF tile(box.left(), midY - tileSize / 2.0, tileSize, tileSize);
    const QColor kind = onRow(kindColor(r));
    QPainterPath path;
    path.addRoundedRect(tile, tileRadius, tileRadius);
    p->fillPath(path, withAlpha(kind, tileFillOpacity));
    const int iconSide = 20;
    const QPixmap icon = tinted(symbolIcon(tileSymbol(r)), iconSide, kind, p->device()->devicePixelRatioF());
    if (!icon.isNull())
        p->drawPixmap(QRectF(tile.center().x() - iconSide / 2.0, tile.center().y() - iconSide / 2.0, iconSide,
                             iconSide),
                      icon, icon.rect());

    // From the trailing edge: percentage, progress bar, tag.
    int right = box.right();
    const QFont caption = captionFont(option.font);
    const QFont callout = captionFont(option.font, 0.95);
    p->setFont(callout);
    p->setPen(secondary(pal));
    // QRect::right() is left + width - 1, hence the + 1 here and below. In a row 600 wide starting
    // at 0, box.right() is 587, the percentage takes 548 to 587, the bar starts at 467, and a tag
    // 60 wide starts at 396.
    const QRect percent(right - percentWidth + 1, box.top(), percentWidth, box.height());
    p->drawText(percent, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, percentText(r->progress()));
    right = percent.left() - spacing;

    // The bar is green when done and the accent colour otherwise; statusColor would give a
    // resource still to study the faded text colour.
    const QColor statusTint =
        onRow(r->status() == ResourceStatus::done ? statusColor(r, pal) : accentColor());
    const QRectF track(right - progressWidth + 1, midY - 2, progressWidth, 4);
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(pal.color(QPalette::Text), 0.12));
    p->drawRoundedRect(track, 2, 2);
    // Progress outside 0 to 1 is held to the track: 1.4 fills all 70 pixels, and a negative value
    // draws no fill.
    const double fraction = std::clamp(r->progress(), 0.0, 1.0);
    if (fraction > 0) {
        p->setBrush(statusTint);
        p->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()), 2, 2);
    }
    right = int(track.left()) - spacing;

    QFont tagFont = captionFont(option.font, 0.8);
    tagFont.setWeight(QFont::Medium);
    const QFontMetrics tagMetrics(tagFont);
    const QString tagText = statusText(r);
    const QColor tagColor = onRow(statusColor(r, pal));
    const int tagWidth = tagMetrics.horizontalAdvance(tagText) + 12;
    const QRectF tag(right - tagWidth + 1, midY - (tagMetrics.height() + 4) / 2.0, tagWidth,
                     tagMetrics.height() + 4);
    p->setBrush(withAlpha(tagColor, tagFillOpacity));
    p->drawRoundedRect(tag, tag.height() / 2, tag.height() / 2);
    p->setFont(tagFont);
    p->setPen(tagColor);
    p->drawText(tag, Qt::AlignCenter | Qt::TextSingleLine, tagText);
    right = int(tag.left()) - spacing; // the spacer's minimum

    // Text column: title and subtitle, each cut to one line.
    const int left = int(tile.right()) + spacing;
    // In a narrow row the tag can reach the tile, so the width is held at 0 rather than going
    // negative.
    const int width = qMax(0, right - left);
    const QFont title = titleFont(option.font);
    const QFontMetrics tm(title), cm(caption);
    const int textHeight = tm.height() + textSpacing + cm.height();
    const int top = midY - textHeight / 2;
    p->setFont(title);
    p->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    p->drawText(QRect(left, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                tm.elidedText(r->title(), Qt::ElideRight, width));
    p->setFont(caption);
    p->setPen(secondary(pal));
    p->drawText(QRect(left, top + tm.height() + textSpacing, width, cm.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                cm.elidedText(subtitle(r, Clock::now()), Qt::ElideRight, width));
    p->restore();
}
