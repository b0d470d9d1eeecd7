/*
 * Shows a resource's captures in two sections below an entry field, and rebuilds the whole list
 * instead of patching single rows. Change signals from the resource and the model context lead to
 * scheduleRebuild, which folds a burst of them into one later call of rebuild. That call destroys
 * the old content, asks captures for each queue and lays out new rows. The entry field lives
 * outside the rebuilt part, so a half-typed draft survives a rebuild.
 */
#include "notes/QueueTab.h"

#include "app/AppState.h"
#include "app/Shortcuts.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "notes/EmptyStateView.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

QueueTab::QueueTab(Resource* resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
    setObjectName(QStringLiteral("queueTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_draft = new QLineEdit(this);
    m_draft->setObjectName(QStringLiteral("lookupField"));
    m_draft->setPlaceholderText(QStringLiteral("Look up later — a term or a link"));
    auto* fieldBox = new QVBoxLayout;
    fieldBox->setContentsMargins(12, 12, 12, 12);
    fieldBox->addWidget(m_draft);
    layout->addLayout(fieldBox);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_body, 1);
    connect(m_draft, &QLineEdit::returnPressed, this, &QueueTab::submitDraft);

    if (resource) {
        connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Captures) scheduleRebuild();
        });
    }
    // Fields of a capture are watched through the context, since a single connection then covers
    // captures added later too. Of these fields, the kind decides the section and the creation
    // time the order within it; changes to others don't rebuild the list.
    if (ModelContext* context = mainContext()) {
        // A capture moved to the other queue changes sections.
        connect(context, &ModelContext::recordChanged, this, [this](Record* record, int field) {
            auto* c = qobject_cast<CaptureItem*>(record);
            if (c && c->resource() == m_resource &&
                (field == CaptureItem::KindRaw || field == CaptureItem::CreatedAt))
                scheduleRebuild();
        });
    }
    rebuild();
}

QList<CaptureItem*> QueueTab::captures(const Resource* resource, CaptureKind kind) {
    QList<CaptureItem*> list;
    if (!resource) return list;
    for (CaptureItem* c : resource->captures()) {
        const bool lookup = c->kindRaw() == QLatin1String("lookup");
        // Keeps a capture when both sides agree, so it lands in exactly one queue. A kind of
        // "lookup" is kept for lookup and skipped for thought; an unknown kind such as "idea" is
        // skipped for lookup and kept for thought.
        if (lookup == (kind == CaptureKind::lookup)) list.append(c);
    }
    // The comparison must stay strict, as sorting needs a strict ordering. Captures with equal
    // times keep the resource's order: times 3, 7, 7 become 7, 7, 3, with the two sevens as they
    // were.
    std::stable_sort(list.begin(), list.end(), [](const CaptureItem* a, const CaptureItem* b) {
        return a->createdAt() > b->createdAt();
    });
    return list;
}

QString QueueTab::sectionTitle(CaptureKind kind) {
    return kind == CaptureKind::lookup ? QStringLiteral("Rabbit-Hole Queue")
                                       : QStringLiteral("Thought Parking Lot");
}

// Adds no row itself; the list follows from the change signals. The field is emptied whatever
// capture does with the text.
void QueueTab::submitDraft() {
    AppState::shared().capture(m_draft->text(), CaptureKind::lookup);
    m_draft->clear();
}

void QueueTab::scheduleRebuild() {
    // Several changes of one step (a capture made and linked) rebuild once.
    if (m_pending) return;
    m_pending = true;
    // A zero timer fires once control is back in the event loop. Since rebuild deletes the rows at
    // once, running it straight from a change signal could destroy a row whose own handler made
    // the change. The timer is dropped if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        rebuild();
    });
}

void QueueTab::rebuild() {
    m_pending = false;
    // Takes the old rows with it, as they are descendants of the scroll area. The section titles
    // are cleared before the early return below, so the empty state reports none.
    delete m_content;
    m_sections.clear();
    if (!m_resource || m_resource->captures().isEmpty()) {
        m_content = new EmptyStateView(
            QStringLiteral("arrow.uturn.down.circle"), QStringLiteral("Queues are empty"),
            QStringLiteral(
                "Park tangents here instead of opening a tab. Press %1 anywhere to capture a thought.")
                .arg(Shortcuts::text(Shortcuts::quickCaptureInUse())),
            this);
        m_body->addWidget(m_content);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("queueList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 8, 12, 12);
    rows->setSpacing(4);
    for (CaptureKind kind : {CaptureKind::lookup, CaptureKind::thought}) {
        const QList<CaptureItem*> items = captures(m_resource, kind);
        // An empty queue gets neither header nor title. At least one section remains, because the
        // resource has captures and each belongs to one of the two queues.
        if (items.isEmpty()) continue;
        m_sections << sectionTitle(kind);
        auto* header = new QLabel(sectionTitle(kind), list);
        header->setObjectName(QStringLiteral("sectionHeader"));
        QFont f = header->font();
        f.setWeight(QFont::DemiBold);
        f.setPixelSize(11);
        header->setFont(f);
        QPalette p = header->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        header->setPalette(p);
        // The title was added just above, so the size is 1 for the first section shown and 2 for
        // the second: gaps of 0 and 10. If there are no look-ups, the thoughts come first and get
        // no gap.
        rows->addSpacing(m_sections.size() > 1 ? 10 : 0);
        rows->addWidget(header);
        for (CaptureItem* c : items)
            rows->addWidget(new CaptureRow(c, false, list));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch();
    // Set after the list has its layout, as QScrollArea requires for the widget to show; the
    // scroll area then owns it.
    scroll->setWidget(list);
    m_content = scroll;
    m_body->addWidget(m_content);
}
