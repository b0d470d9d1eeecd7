#include "notes/SnipsTab.h"

#include "app/AppState.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/EmptyStateView.h"
#include "notes/SnipCard.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

QList<Snip*> SnipsTab::sortedSnips(const Resource* resource) {
    QList<Snip*> list = resource ? resource->snips() : QList<Snip*>();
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
    rebuild();
}

void SnipsTab::scheduleRebuild() {
    if (m_pending) return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void SnipsTab::rebuild() {
    m_pending = false;
    const int scrollValue = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    delete m_content;
    m_slots.clear();
    m_scroll = nullptr;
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
    auto* list = new QWidget(m_scroll);
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(12, 12, 12, 12);
    cards->setSpacing(14);
    // A light holder per snip; its card is built when it comes near the visible area.
    for (Snip* s : snips) {
        auto* holder = new QWidget(list);
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        holder->setFixedHeight(estimatedCardHeight);
        cards->addWidget(holder);
        m_slots.append({s, holder, nullptr});
    }
    cards->addStretch();
    m_scroll->setWidget(list);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SnipsTab::loadVisible);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SnipsTab::loadVisible);
    m_content = m_scroll;
    m_layout->addWidget(m_content);
    m_scroll->verticalScrollBar()->setValue(scrollValue);
    QTimer::singleShot(0, this, &SnipsTab::loadVisible);
}

void SnipsTab::loadVisible() {
    if (!m_scroll || !m_scroll->widget()) return;
    const int top = m_scroll->verticalScrollBar()->value() - preloadMargin;
    const int bottom =
        m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + preloadMargin;
    const int farTop = top - unloadMargin, farBottom = bottom + unloadMargin;
    for (Slot& slot : m_slots) {
        const QRect g = slot.holder->geometry();
        if (g.bottom() >= top && g.top() <= bottom) {
            if (!slot.card && slot.snip) {
                slot.card = new SnipCard(slot.snip, m_resource, slot.holder);
                slot.holder->layout()->addWidget(slot.card);
                slot.holder->setMinimumHeight(0);
                slot.holder->setMaximumHeight(QWIDGETSIZE_MAX);
                slot.card->show();
            }
            if (slot.card) slot.card->loadImage();
        } else if (slot.card && (g.bottom() < farTop || g.top() > farBottom)) {
            slot.card->unloadImage();
        }
    }
}

SnipCard* SnipsTab::cardAt(int index) const {
    return index >= 0 && index < m_slots.size() ? m_slots[index].card : nullptr;
}
