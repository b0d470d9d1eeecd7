/*
 * Lists a resource's highlights under a row of filter chips and offers jump, copy, quote and
 * remove on each. Each change of filter or data ends in rebuild, which throws away the chips and
 * the body and makes them anew, so no widget is updated in place. Model signals go through
 * scheduleRebuild, which folds a burst of changes into one pass of the event loop. Since rows can
 * outlive their highlights until that pass, the handlers hold guarded pointers and test them
 * before use.
 */
#include "notes/HighlightsTab.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "model/Models.h"
#include "model/NotesFormat.h"
#include "model/Store.h"
#include "notes/ConfirmDialog.h"
#include "notes/EmptyStateView.h"
#include "notes/HighlightChip.h"
#include "notes/HighlightRow.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr HighlightCategory allCategories[] = {HighlightCategory::keyIdea, HighlightCategory::confusing,
                                               HighlightCategory::example};
const QString kHint = QStringLiteral("Select text, then pick Key Idea, Review or Example.");
} // namespace

// Shorter than the headings of the Markdown export, which has its own wording for the same
// categories.
QString HighlightsTab::label(HighlightCategory category) {
    switch (category) {
    case HighlightCategory::keyIdea:
        return QStringLiteral("Key Idea");
    case HighlightCategory::confusing:
        return QStringLiteral("Review");
    case HighlightCategory::example:
        return QStringLiteral("Example");
    }
    // Reached only by a value outside the enum; the cases have no default.
    return {};
}

QColor HighlightsTab::color(HighlightCategory category) {
    switch (category) {
    case HighlightCategory::keyIdea:
        return QColor(255, 204, 0); // system yellow
    case HighlightCategory::confusing:
        return QColor(255, 45, 85); // system pink
    case HighlightCategory::example:
        return QColor(0, 122, 255); // system blue
    }
    return {};
}

// No filter means all categories, and a null resource gives an empty list. The order is by anchor
// value, then by creation time for highlights at the same place.
QList<Highlight*> HighlightsTab::filtered(const Resource* resource, std::optional<HighlightCategory> filter) {
    QList<Highlight*> list;
    if (!resource) return list;
    for (Highlight* h : resource->highlights()) {
        if (!filter || h->category() == *filter) list.append(h);
    }
    std::stable_sort(list.begin(), list.end(), [](const Highlight* a, const Highlight* b) {
        if (a->anchorValue() != b->anchorValue()) return a->anchorValue() < b->anchorValue();
        return a->createdAt() < b->createdAt();
    });
    return list;
}

HighlightsTab::HighlightsTab(Resource* resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
    setObjectName(QStringLiteral("highlightsTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    auto* chipBar = new QWidget(chipScroll);
    m_chipRow = new QHBoxLayout(chipBar);
    m_chipRow->setContentsMargins(12, 8, 12, 8);
    m_chipRow->setSpacing(6);
    chipScroll->setWidget(chipBar);
    // Measured while the row still has no chips, so the hint covers only the margins; the added 24
    // makes room for the chips themselves.
    chipScroll->setFixedHeight(chipBar->sizeHint().height() + 24);
    layout->addWidget(chipScroll);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_body, 1);

    if (resource) {
        connect(resource, &Record::changed, this, [this](int field) {
            // The kind matters as well as the list, because rebuild shows a fixed notice instead
            // of highlights for a video.
            if (field == Resource::Highlights || field == Resource::KindRaw) scheduleRebuild();
        });
    }
    if (ModelContext* context = mainContext()) {
        connect(context, &ModelContext::recordChanged, this, [this](Record* record, int) {
            auto* h = qobject_cast<Highlight*>(record);
            // The context reports records of all types and resources, so anything but a highlight
            // of this resource is filtered out. These signals cover edits to a highlight itself,
            // such as its category.
            if (h && h->resource() == m_resource) scheduleRebuild();
        });
    }
    rebuild();
}

void HighlightsTab::selectFilter(std::optional<HighlightCategory> filter) {
    m_filter = filter;
    rebuild();
}

void HighlightsTab::scheduleRebuild() {
    // A rebuild is already queued and will read the latest data, so ten changes in a row cost one
    // rebuild.
    if (m_pending) return;
    m_pending = true;
    // With this tab as the context object, the timer does nothing once the tab is destroyed.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void HighlightsTab::rebuildChips() {
    for (QAbstractButton* chip : m_chips)
        delete chip;
    m_chips.clear();
    // Deleting the chips leaves the trailing stretch in the layout; it has to go too, or a new one
    // would pile up at each rebuild.
    while (QLayoutItem* item = m_chipRow->takeAt(0))
        delete item;
    // Counts come from the unfiltered list, so each chip shows its full total whichever filter is
    // active.
    const QList<Highlight*> all = filtered(m_resource, std::nullopt);
    auto add = [this](std::optional<HighlightCategory> category, const QString& title, int count,
                      QColor color) {
        auto* chip = new HighlightChip(bool(category), title, count, color, m_chipRow->parentWidget());
        chip->setChecked(m_filter == category);
        // Rebuilding deletes the chip that is still emitting the signal, so the change waits for
        // the event loop. A click also unchecks the selected chip; the rebuild checks it again.
        connect(chip, &QAbstractButton::clicked, this, [this, category] {
            // The selected chip stays selected; only another chip changes the filter.
            QTimer::singleShot(0, this, [this, category] { selectFilter(category); });
        });
        m_chipRow->addWidget(chip);
        m_chips.append(chip);
    };
    add(std::nullopt, QStringLiteral("All"), int(all.size()), accentColor());
    for (HighlightCategory c : allCategories) {
        const int count = int(
            std::count_if(all.begin(), all.end(), [c](const Highlight* h) { return h->category() == c; }));
        add(c, label(c), count, color(c));
    }
    m_chipRow->addStretch();
}

void HighlightsTab::rebuild() {
    // Cleared first, so a change that arrives during the rebuild can queue another one.
    m_pending = false;
    rebuildChips();
    // Each path below assigns a new widget before it returns, so the deleted one is not used
    // again.
    delete m_content;
    m_shown.clear();
    if (m_resource && m_resource->kindRaw() == QLatin1String("youtube")) {
        m_content =
            new EmptyStateView(QStringLiteral("highlighter"), QStringLiteral("Highlights are for text"),
                               QStringLiteral("Semantic Highlights work in PDFs and web articles."), this);
        m_body->addWidget(m_content);
        return;
    }
    // The chips were counted separately, so an empty result here can mean an empty category rather
    // than a resource without highlights; the title tells the two apart.
    m_shown = filtered(m_resource, m_filter);
    if (m_shown.isEmpty()) {
        const QString title =
            m_filter ? QStringLiteral("Nothing marked “") + label(*m_filter) + QStringLiteral("”")
                     : QStringLiteral("No highlights yet");
        m_content = new EmptyStateView(QStringLiteral("highlighter"), title, kHint, this);
        m_body->addWidget(m_content);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("highlightList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 6, 12, 12);
    rows->setSpacing(6);
    for (Highlight* h : m_shown) {
        auto* row = new HighlightRow(h, label(h->category()), color(h->category()), list);
        // The row's signal can arrive after the highlight has been deleted but before the queued
        // rebuild; the guard is null by then and the handler does nothing.
        QPointer<Highlight> target(h);
        connect(row, &HighlightRow::clicked, this, [this, target] {
            if (target) jump(target);
        });
        connect(row, &HighlightRow::menuRequested, this, [this, target](const QPoint& pos) {
            if (!target) return;
            // The tab is the parent, not the row, so a rebuild that deletes the row leaves an open
            // menu alive. Deleting on close keeps used menus from gathering under the tab.
            QMenu* menu = contextMenu(target, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(pos);
        });
        rows->addWidget(row);
    }
    rows->addStretch();
    scroll->setWidget(list);
    m_content = scroll;
    m_body->addWidget(m_content);
}

// Only builds the menu; showing and disposing of it is left to the caller. Each action guards the
// highlight afresh, as it may vanish while the menu is open.
QMenu* HighlightsTab::contextMenu(Highlight* highlight, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<Highlight> target(highlight);
    menu->addAction(QStringLiteral("Copy Text"), this, [this, target] {
        if (target) copyText(target);
    });
    menu->addAction(QStringLiteral("Quote in Notes"), this, [this, target] {
        if (target) quoteInNotes(target);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove Highlight…"), this, [this, target] {
        if (target) askToRemove(target);
    });
    return menu;
}

void HighlightsTab::jump(Highlight* highlight) {
    ViewerBridge* bridge = AppState::shared().bridge();
    // The bridge may be absent and its callback unset; in either case the click has no effect.
    if (bridge && bridge->jumpToHighlight) bridge->jumpToHighlight(highlight);
}

void HighlightsTab::copyText(Highlight* highlight) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(highlight->text());
}

void HighlightsTab::quoteInNotes(Highlight* highlight) {
    // The quote carries the anchor, if there is one, and goes to the notes of the resource shown
    // in this tab.
    AppState::shared().notes()->insert(NotesFormat::highlightQuote(highlight->text(), highlight->anchor()),
                                       m_resource);
}

void HighlightsTab::askToRemove(Highlight* highlight) {
    QPointer<Highlight> target(highlight);
    // The highlight may be deleted elsewhere while the question is open, so the guard is tested
    // after the answer, not before.
    if (confirmDestructive(this, QStringLiteral("Remove this highlight?"), cannotBeUndoneMessage(),
                           QStringLiteral("Remove")) &&
        target)
        removeHighlight(target);
}

void HighlightsTab::removeHighlight(Highlight* highlight) {
    // The viewer drops its marking while the record still exists.
    ViewerBridge* bridge = AppState::shared().bridge();
    if (bridge && bridge->removeHighlight) bridge->removeHighlight(highlight);
    // A highlight without a context is left alone. After the removal the pointer must not be used
    // again.
    if (ModelContext* context = highlight->context()) context->remove(highlight);
}
