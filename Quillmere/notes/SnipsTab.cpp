/*
 * Shows a long list of snips while building cards only near the view. A rebuild makes one slot per
 * snip with a predicted height, and layoutSlots turns the heights into positions. Scrolling,
 * resizing and layout requests lead to loadVisible, which builds, shows or hides cards, measures
 * them and lays the slots out again when a height differs from the prediction. Image sizes come
 * from a worker, or are read at once where a card is needed now. The slots and the size table are
 * touched on the GUI thread alone; the worker gets a copy of the names.
 */
#include "notes/SnipsTab.h"

#include "app/AppState.h"
#include "app/SnipImageReader.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/EmptyStateView.h"
#include "notes/SnipCard.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {
// A card's height less its image's until one card of the kind has been measured.
constexpr int kEstimatedChrome = 60;
} // namespace

QList<Snip*> SnipsTab::sortedSnips(const Resource* resource) {
    QList<Snip*> list = resource ? resource->snips() : QList<Snip*>();
    // Stable, so snips created at the same moment keep the resource's order and do not swap places
    // between rebuilds.
    std::stable_sort(list.begin(), list.end(),
                     [](const Snip* a, const Snip* b) { return a->createdAt() > b->createdAt(); });
    return list;
}

QString SnipsTab::emptyDescription(const QString& kindRaw) {
    return kindRaw == QLatin1String("youtube")
               ? QStringLiteral("Capture the current video frame straight into your notes.")
               : QStringLiteral("Crop any region of the page straight into your notes.");
}

SnipsTab::SnipsTab(Resource* resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
    setObjectName(QStringLiteral("snipsTab"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (resource) {
        connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Snips) scheduleRebuild();
        });
    }
    connect(&m_sizeWatcher, &QFutureWatcher<ImageSizes>::finished, this, &SnipsTab::imageSizesRead);
    rebuild();
}

void SnipsTab::scheduleRebuild() {
    // Several changes in one turn of the event loop lead to a single rebuild.
    if (m_pending) return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void SnipsTab::rebuild() {
    m_pending = false;
    const int scrollValue = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // Takes the scroll area, the list and every card with it, so the slots and the raw pointers
    // are reset before anything can follow them. m_sizes and m_chrome stay, which lets the new
    // slots start from known sizes and measured heights.
    delete m_content;
    m_slots.clear();
    m_scroll = nullptr;
    m_list = nullptr;
    // cardWidth() is at least 1, so zero makes the next loadVisible treat the width as new.
    m_layoutWidth = 0;
    const QList<Snip*> snips = sortedSnips(m_resource);
    if (snips.isEmpty()) {
        auto* empty =
            new EmptyStateView(QStringLiteral("camera.viewfinder"), QStringLiteral("No snips yet"),
                               emptyDescription(m_resource ? m_resource->kindRaw() : QString()), this);
        connect(empty->addAction(QStringLiteral("Snip")), &QPushButton::clicked, this,
                [] { AppState::shared().startSnip(); });
        m_content = empty;
        m_layout->addWidget(m_content);
        return;
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("snipList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No layout: cards are placed by hand, and only those near the view exist as shown widgets.
    m_list = new QWidget(m_scroll);
    m_list->installEventFilter(this);
    m_slots.reserve(snips.size());
    for (Snip* s : snips) {
        Slot slot;
        slot.snip = s;
        slot.fileName = s->fileName();
        applyImageSize(slot);
        m_slots.append(slot);
    }
    // The first screenful's image sizes are read at once (a header each), so its cards are placed right
    // from the start; the rest on a worker.
    const int reach = qMax(height(), 900) + preloadMargin;
    // Walks down from the top, adding heights as they become known. A tab 700 high counts as 900,
    // so sizes are read for slots starting down to 900 + 400 = 1300.
    int y = listMargin;
    for (Slot& slot : m_slots) {
        if (y > reach) break;
        if (!slot.sizeKnown) {
            m_sizes.insert(slot.fileName, snipImageSize(slot.fileName));
            applyImageSize(slot);
        }
        y += predictedHeight(slot) + cardSpacing;
    }
    for (Slot& slot : m_slots)
        slot.height = predictedHeight(slot);
    m_scroll->setWidget(m_list);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SnipsTab::loadVisible);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SnipsTab::loadVisible);
    m_content = m_scroll;
    m_layout->addWidget(m_content);
    // The list gets its full height before the old position is put back, since a scroll bar clamps
    // a value to its range.
    layoutSlots();
    m_scroll->verticalScrollBar()->setValue(scrollValue);
    readImageSizes();
    // Asks for the cards in view even when neither the scroll position nor the range changes.
    QTimer::singleShot(0, this, &SnipsTab::loadVisible);
}

void SnipsTab::applyImageSize(Slot& slot) {
    const auto it = m_sizes.constFind(slot.fileName);
    // No entry means the size is still to be read. An entry without a size means the image could
    // not be read, which also counts as known and gives the slot the missing-image height.
    if (it == m_sizes.constEnd()) return;
    slot.sizeKnown = true;
    slot.imageSize = *it;
}

void SnipsTab::readImageSizes() {
    if (m_sizeWatcher.isRunning()) return; // what is still unknown is read when it finishes
    QStringList names;
    for (const Slot& slot : m_slots)
        if (!slot.sizeKnown) names.append(slot.fileName);
    if (names.isEmpty()) return;
    // The names are copied into the task, so a rebuild may replace the slots while it runs. The
    // result is matched to slots by file name, not by position.
    m_sizeWatcher.setFuture(QtConcurrent::run([names] {
        ImageSizes sizes;
        for (const QString& name : names)
            sizes.insert(name, snipImageSize(name));
        return sizes;
    }));
}

void SnipsTab::imageSizesRead() {
    m_sizes.insert(m_sizeWatcher.result());
    bool moved = false;
    for (Slot& slot : m_slots) {
        if (slot.sizeKnown) continue;
        applyImageSize(slot);
        if (slot.card) continue;
        const int h = predictedHeight(slot);
        if (h != slot.height) {
            slot.height = h;
            moved = true;
        }
    }
    if (moved) layoutSlots();
    // Picks up slots that a rebuild added while the last read was running. It ends by itself, as
    // each name read is now in m_sizes.
    readImageSizes();
    loadVisible();
}

int SnipsTab::cardWidth() const {
    return qMax(1, (m_list ? m_list->width() : width()) - 2 * listMargin);
}

qreal SnipsTab::pixelRatio() const {
    return qMax<qreal>(1, devicePixelRatioF());
}

int SnipsTab::chromeKey(const Snip* snip) {
    if (!snip) return 0;
    // Packs what changes the height around the image into three bits: an anchored snip with
    // recognition done and text found gives 1 + 2 + 4 = 7. Cards with the same key share one
    // learnt height.
    return (snip->anchor() ? 1 : 0) | (snip->ocrDone() ? 2 : 0) | (SnipCard::hasText(snip) ? 4 : 0);
}

int SnipsTab::predictedHeight(const Slot& slot) const {
    if (!slot.sizeKnown) return estimatedCardHeight;
    // An image shown 200 high gives 200 + 60 = 260 until a card of the same key has been measured.
    return SnipCard::shownImageHeight(slot.imageSize, cardWidth(), pixelRatio()) +
           m_chrome.value(chromeKey(slot.snip), kEstimatedChrome);
}

int SnipsTab::measuredHeight(SnipCard* card, int width) {
    QLayout* l = card->layout();
    // Wrapped text makes the height depend on the width, so the layout is asked for this width
    // where it supports that. The result is not less than the layout's minimum.
    const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    return qMax(h, l->totalMinimumSize().height());
}

void SnipsTab::layoutSlots() {
    if (!m_scroll || !m_list) return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int value = bar->value();
    // The snip at the top of the view, and how far into it the view starts.
    int anchor = -1, offset = 0;
    // Must be found before the loop below overwrites the old positions. With the view at 500 and a
    // slot at 300, 250 high, 300 + 250 + 14 is beyond 500, so that slot is the anchor with offset
    // 200; if it moves to 340, the view goes to 540. At 0 there is no anchor and the view stays at
    // the top.
    if (value > 0) {
        for (int i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].y + m_slots[i].height + cardSpacing > value) {
                anchor = i;
                offset = value - m_slots[i].y;
                break;
            }
        }
    }
    int y = listMargin;
    for (Slot& slot : m_slots) {
        slot.y = y;
        y += slot.height + cardSpacing;
    }
    // The loop adds a spacing after the last slot too; it is taken off and replaced by the bottom
    // margin.
    const int total = y - cardSpacing + listMargin;
    m_list->setMinimumHeight(total);
    const int height = qMax(total, m_scroll->viewport()->height());
    if (m_list->height() != height) m_list->resize(m_list->width(), height);
    const int w = cardWidth();
    for (const Slot& slot : m_slots)
        if (slot.card && !slot.card->isHidden()) slot.card->setGeometry(listMargin, slot.y, w, slot.height);
    if (anchor >= 0) {
        const int target = m_slots[anchor].y + offset;
        if (target != bar->value()) bar->setValue(target);
    }
}

void SnipsTab::loadVisible() {
    if (!m_scroll || !m_list) return;
    // Resizing the list or moving the scroll bar below can call this again. The nested call only
    // leaves a note, so the slots are not changed under the running loop, and another pass
    // follows.
    if (m_loading) {
        m_loadAgain = true;
        return;
    }
    m_loading = true;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const qreal dpr = pixelRatio();
    const int w = cardWidth();
    if (w != m_layoutWidth) {
        // A new width: every image is shown at a new height.
        m_layoutWidth = w;
        for (Slot& slot : m_slots) {
            if (slot.card) {
                slot.card->setImageLayout(w, slot.imageSize);
                slot.height = measuredHeight(slot.card, w);
            } else {
                slot.height = predictedHeight(slot);
            }
        }
        layoutSlots();
    }
    // New heights can move other slots into reach, so this repeats until nothing moves; the limit
    // stops heights that never settle.
    for (int pass = 0; pass < 8; ++pass) {
        m_loadAgain = false;
        const int value = bar->value();
        const int top = value - preloadMargin;
        const int bottom = value + m_scroll->viewport()->height() + preloadMargin;
        // With the view at 5000 and 800 high, cards are built from 4600 to 6200 but hidden only
        // beyond 1600 and 9200. Between the two limits a card stays as it is, so small scrolling
        // back and forth does not decode images again.
        const int farTop = top - unloadMargin, farBottom = bottom + unloadMargin;
        bool moved = false, chromeLearnt = false;
        for (Slot& slot : m_slots) {
            const int end = slot.y + slot.height; // one past the last row
            if (end > top && slot.y <= bottom) {
                if (!slot.card && slot.snip) {
                    // The worker may not have reached this name yet, and the card needs its image
                    // size before it is placed.
                    if (!slot.sizeKnown) {
                        m_sizes.insert(slot.fileName, snipImageSize(slot.fileName));
                        applyImageSize(slot);
                    }
                    slot.card = new SnipCard(slot.snip, m_resource, m_list);
                    slot.card->setImageLayout(w, slot.imageSize);
                    slot.card->setGeometry(listMargin, slot.y, w, slot.height);
                    slot.card->show();
                } else if (slot.card && slot.card->isHidden()) {
                    slot.card->setGeometry(listMargin, slot.y, w, slot.height);
                    slot.card->show();
                }
                if (slot.card) slot.card->loadImage();
            } else if (slot.card && !slot.card->isHidden() && (end <= farTop || slot.y > farBottom)) {
                slot.card->unloadImage();
                slot.card->hide();
            }
            if (slot.card && !slot.card->isHidden()) {
                const int h = measuredHeight(slot.card, w);
                // Expanded text would be counted as part of the header's height and spoil the
                // predictions, so only cards with hidden text teach. A card measured at 275 with
                // an image of 200 stores 75 for its key.
                if (h != slot.height && !slot.card->isTextShown()) {
                    const int chrome = h - SnipCard::shownImageHeight(slot.imageSize, w, dpr);
                    const int key = chromeKey(slot.snip);
                    if (m_chrome.value(key, -1) != chrome) {
                        m_chrome.insert(key, chrome);
                        chromeLearnt = true;
                    }
                }
                if (h != slot.height) {
                    slot.height = h;
                    moved = true;
                }
            } else if (slot.card && slot.imageSize && slot.card->imageRequested()) {
                slot.card->unloadImage(); // hidden while its image was still decoding
            }
        }
        // Only slots without a card are predicted again; the others keep their measured height.
        if (chromeLearnt) {
            for (Slot& slot : m_slots) {
                if (slot.card) continue;
                const int h = predictedHeight(slot);
                if (h != slot.height) {
                    slot.height = h;
                    moved = true;
                }
            }
        }
        if (moved) layoutSlots();
        if (!moved && !m_loadAgain) break;
    }
    m_loading = false;
}

// The list has no layout of its own, so a card's changed size arrives here as a layout request.
// Resizes that leave the card width alone are ignored, as layoutSlots itself changes the list's
// height. The event is passed on in either case.
bool SnipsTab::eventFilter(QObject* watched, QEvent* event) {
    // A card's height may change (its text shown, recognition finishing), and the width with the panel's.
    if (watched == m_list && (event->type() == QEvent::LayoutRequest ||
                              (event->type() == QEvent::Resize && cardWidth() != m_layoutWidth)))
        loadVisible();
    return QWidget::eventFilter(watched, event);
}

SnipCard* SnipsTab::cardAt(int index) const {
    return index >= 0 && index < m_slots.size() ? m_slots[index].card : nullptr;
}
