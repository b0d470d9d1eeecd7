#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class Resource;
class Snip;
class SnipCard;

// The Snips tab: the resource's snips as cards, newest first; a card decodes its image only once it
// comes near the visible area. Follows snips added, recognised and deleted anywhere.
class SnipsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int preloadMargin = 400; // pixels beyond the visible area: cards built, images decoded
    static constexpr int unloadMargin = 3000; // images of cards further away are dropped
    static constexpr int estimatedCardHeight = 200;

    explicit SnipsTab(Resource* resource, QWidget* parent = nullptr);

    static QList<Snip*> sortedSnips(const Resource* resource);
    static QString emptyDescription(const QString& kindRaw);
    int snipCount() const { return int(m_slots.size()); }
    // The card of the index-th snip, or null while it has not come near the visible area.
    SnipCard* cardAt(int index) const;
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void rebuild();
    void scheduleRebuild();
    void loadVisible();

    QPointer<Resource> m_resource;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QScrollArea* m_scroll = nullptr;
    struct Slot {
        QPointer<Snip> snip;
        QWidget* holder = nullptr;
        SnipCard* card = nullptr;
    };
    QList<Slot> m_slots;
    bool m_pending = false;
};
