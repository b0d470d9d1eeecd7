#pragma once

#include "model/Enums.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class Highlight;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;
class Resource;

// The Highlights tab: filter chips with counts (All and one per category), then the resource's
// highlights in reading order. A row jumps the viewer to its highlight; its menu copies, quotes into the
// notes, or removes it (the viewer's marking first, then the record). Follows the records live.
class HighlightsTab : public QWidget {
    Q_OBJECT
public:
    explicit HighlightsTab(Resource* resource, QWidget* parent = nullptr);

    static QString label(HighlightCategory category);
    static QColor color(HighlightCategory category);
    // The highlights of the filter (all when empty), by anchor value then creation, stable.
    static QList<Highlight*> filtered(const Resource* resource, std::optional<HighlightCategory> filter);

    std::optional<HighlightCategory> filter() const { return m_filter; }
    void selectFilter(std::optional<HighlightCategory> filter);
    QList<Highlight*> shownHighlights() const { return m_shown; }
    QWidget* content() const { return m_content; }
    QList<QAbstractButton*> chips() const { return m_chips; }

    QMenu* contextMenu(Highlight* highlight, QWidget* parent);
    void jump(Highlight* highlight);
    void copyText(Highlight* highlight);
    void quoteInNotes(Highlight* highlight);
    void askToRemove(Highlight* highlight);
    void removeHighlight(Highlight* highlight);

private:
    void rebuild();
    void scheduleRebuild();
    void rebuildChips();

    QPointer<Resource> m_resource;
    std::optional<HighlightCategory> m_filter;
    QHBoxLayout* m_chipRow;
    QList<QAbstractButton*> m_chips;
    QVBoxLayout* m_body;
    QPointer<QWidget> m_content;
    QList<Highlight*> m_shown;
    bool m_pending = false;
};
