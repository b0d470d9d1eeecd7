#include "notes/StudyPanel.h"

#include "notes/NotesEditor.h"

#include "app/AppState.h"
#include "app/Preferences.h"
#include "model/Models.h"
#include "model/Store.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

QString studyTabRaw(StudyTab tab) {
    switch (tab) {
    case StudyTab::notes:
        return QStringLiteral("notes");
    case StudyTab::snips:
        return QStringLiteral("snips");
    case StudyTab::highlights:
        return QStringLiteral("highlights");
    case StudyTab::queue:
        return QStringLiteral("queue");
    }
    return {};
}

QString studyTabTitle(StudyTab tab) {
    switch (tab) {
    case StudyTab::notes:
        return QStringLiteral("Notes");
    case StudyTab::snips:
        return QStringLiteral("Snips");
    case StudyTab::highlights:
        return QStringLiteral("Highlights");
    case StudyTab::queue:
        return QStringLiteral("Queue");
    }
    return {};
}

StudyTab studyTabFromRaw(const QString& raw) {
    for (StudyTab t : {StudyTab::notes, StudyTab::snips, StudyTab::highlights, StudyTab::queue}) {
        if (studyTabRaw(t) == raw) return t;
    }
    return StudyTab::notes;
}

StudyPanel::StudyPanel(Resource* resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
    setObjectName(QStringLiteral("studyPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(true);
    for (StudyTab t : {StudyTab::notes, StudyTab::snips, StudyTab::highlights, StudyTab::queue})
        m_tabs->addTab(studyTabTitle(t));
    layout->addWidget(m_tabs);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    auto* notesPage = new QWidget(m_pages);
    auto* notesLayout = new QVBoxLayout(notesPage);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    auto* anchor = new QPushButton(QStringLiteral("Insert Anchor"), notesPage);
    auto* snip = new QPushButton(QStringLiteral("Snip"), notesPage);
    connect(anchor, &QPushButton::clicked, this, [] { AppState::shared().insertAnchor(); });
    connect(snip, &QPushButton::clicked, this, [] { AppState::shared().startSnip(); });
    buttons->addWidget(anchor);
    buttons->addWidget(snip);
    buttons->addStretch();
    notesLayout->addLayout(buttons);
    m_editor = new NotesEditor(
        resource, [] { AppState::shared().noteTyping(); }, notesPage);
    notesLayout->addWidget(m_editor, 1);
    m_pages->addWidget(notesPage);

    m_snips = new QListWidget(m_pages);
    m_highlights = new QListWidget(m_pages);
    m_queue = new QListWidget(m_pages);
    for (auto* list : {m_snips, m_highlights, m_queue}) {
        list->setWordWrap(true);
        m_pages->addWidget(list);
    }
    const int current = int(studyTabFromRaw(Preferences::shared().studyTab()));
    m_tabs->setCurrentIndex(current);
    m_pages->setCurrentIndex(current);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        Preferences::shared().setStudyTab(studyTabRaw(StudyTab(index)));
        refreshLists();
    });
    if (resource) {
        connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Snips || field == Resource::Highlights || field == Resource::Captures)
                refreshLists();
        });
    }
    if (ModelContext* context = mainContext()) {
        // A snip's recognised text arrives on the snip record.
        connect(context, &ModelContext::recordChanged, this, [this](Record* record, int field) {
            auto* snip = qobject_cast<Snip*>(record);
            if (snip && snip->resource() == m_resource && field == Snip::OcrDone) refreshLists();
        });
    }
    refreshLists();
}

void StudyPanel::refreshLists() {
    if (!m_resource) return;
    m_snips->clear();
    for (const Snip* s : m_resource->snips()) {
        const QString anchor = s->anchor() ? s->anchor()->label() + QStringLiteral(" · ") : QString();
        m_snips->addItem(anchor + (s->ocrDone() ? s->ocrText() : QStringLiteral("Recognizing text…")));
    }
    m_highlights->clear();
    for (const Highlight* h : m_resource->highlights())
        m_highlights->addItem(h->text());
    m_queue->clear();
    for (const CaptureItem* c : m_resource->captures())
        m_queue->addItem(c->text());
}
