#pragma once

#include <QColor>
#include <QDateTime>
#include <QStyledItemDelegate>

class Resource;

// The one-line summary of a resource in the Library's list, drawn by the list itself: kind tile, title,
// "<kind word> · <opened text>", status tag, progress bar and percentage. Every text is drawn as plain
// text. It only displays; the list opens the resource.
class ResourceRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int tileSize = 36;
    static constexpr int spacing = 12;
    static constexpr int progressWidth = 70;
    static constexpr int percentWidth = 40;
    static constexpr int verticalPadding = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    static QString kindWord(const Resource* resource);
    static QString tileSymbol(const Resource* resource);
    static QColor kindColor(const Resource* resource);
    static QString statusText(const Resource* resource);
    static QColor statusColor(const Resource* resource, const QPalette& palette);
    // "Not opened yet", or "Opened " and the time since lastOpenedAt relative to now.
    static QString openedText(const Resource* resource, const QDateTime& now);
    static QString subtitle(const Resource* resource, const QDateTime& now);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
