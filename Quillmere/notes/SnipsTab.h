#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;
class Resource;
class Snip;
class SnipCard;

// The Snips tab: the resource's snips as cards, newest first; a card is built, and decodes its image, only
// once it comes near the visible area. Each snip's place in the list is sized from its image's size read up
// front, so building a card or its image arriving moves nothing. Follows snips added, recognised and deleted
// anywhere.
class SnipsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int preloadMargin = 400; // pixels beyond the visible area: cards built, images decoded
    static constexpr int unloadMargin = 3000; // images of cards further away are dropped, the cards hidden
    static constexpr int estimatedCardHeight = 200; // a snip whose image size is not read yet
    static constexpr int listMargin = 12;
    static constexpr int cardSpacing = 14;

    explicit SnipsTab(Resource* resource, QWidget* parent = nullptr);

    static QList<Snip*> sortedSnips(const Resource* resource);
    static QString emptyDescription(const QString& kindRaw);
    int snipCount() const { return int(m_slots.size()); }
    // The card of the index-th snip, or null while it has not come near the visible area.
    SnipCard* cardAt(int index) const;
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using ImageSizes = QHash<QString, std::optional<QSize>>;
    struct Slot {
        QPointer<Snip> snip;
        QString fileName;
        bool sizeKnown = false;
        std::optional<QSize> imageSize;
        int y = 0;
        int height = estimatedCardHeight;
        SnipCard* card = nullptr;
    };

    void rebuild();
    void scheduleRebuild();
    void loadVisible();
    void readImageSizes();
    void imageSizesRead();
    void applyImageSize(Slot& slot);
    int cardWidth() const;
    qreal pixelRatio() const;
    int predictedHeight(const Slot& slot) const;
    static int measuredHeight(SnipCard* card, int width);
    static int chromeKey(const Snip* snip);
    // Places every snip from the heights known, keeping the snip at the top of the view where it is.
    void layoutSlots();

    QPointer<Resource> m_resource;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QList<Slot> m_slots;
    ImageSizes m_sizes; // image sizes read so far, by file name
    QFutureWatcher<ImageSizes> m_sizeWatcher;
    QHash<int, int> m_chrome; // a card's height less its image's, by its header's state (text hidden)
    int m_layoutWidth = 0;
    bool m_pending = false;
    bool m_loading = false;
    bool m_loadAgain = false;
};
