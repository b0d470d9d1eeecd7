/*
 * Puts a tab bar above one body widget and swaps that body when the tab changes. Clicks and calls
 * from code both end in setTab, which stores the choice, brings the tab bar into line and has
 * showBody replace the body. Notes get their own widget; the other tabs get a plain list that
 * refills itself from the resource's records. The stored choice is read back when the next panel
 * is made.
 */
#include "notes/StudyPanel.h"

#include "notes/NotesEditor.h"
#include "notes/NotesTab.h"

#include "app/AppState.h"
#include "app/Preferences.h"
#include "model/Models.h"
#include "model/Store.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
// The order must match the enum's values: the tab bar's index is looked up in this array, while
// setTab and the constructor turn a tab into an index by a plain cast.
constexpr StudyTab allTabs[] = {StudyTab::notes, StudyTab::snips, StudyTab::highlights, StudyTab::queue};
}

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
    for (StudyTab t : allTabs) {
        // Compares with the same strings that are written, so a tab stored by setTab comes back as
        // itself.
        if (studyTabRaw(t) == raw) return t;
    }
    return StudyTab::notes;
}

StudyPanel::StudyPanel(Resource* resource, QWidget* parent)
    : QWidget(parent), m_resource(resource), m_tab(studyTabFromRaw(Preferences::shared().studyTab())) {
    setObjectName(QStringLiteral("studyPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(12, 10, 12, 10);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("studyTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Section"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setDocumentMode(true);
    for (StudyTab t : allTabs)
        m_tabs->addTab(studyTabTitle(t));
    // Selected before the signal is connected, so opening the panel neither stores the choice
    // again nor builds a body early.
    m_tabs->setCurrentIndex(int(m_tab));
    switchRow->addWidget(m_tabs);
    layout->addLayout(switchRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < int(std::size(allTabs))) setTab(allTabs[index]);
    });
    showBody();
}

void StudyPanel::setTab(StudyTab tab) {
    Preferences::shared().setStudyTab(studyTabRaw(tab));
    // Changing the index emits currentChanged, which calls setTab again with the same tab. That
    // inner call finds the index already right and builds the body; the outer one then returns at
    // the next check, so the body is built once.
    if (m_tabs->currentIndex() != int(tab)) m_tabs->setCurrentIndex(int(tab));
    // The body is tested too, so a tab whose body is gone is built again even when it is already
    // the current one.
    if (tab == m_tab && m_body) return;
    m_tab = tab;
    showBody();
}

NotesTab* StudyPanel::notesTab() const {
    return qobject_cast<NotesTab*>(m_body.data());
}

NotesEditor* StudyPanel::editor() const {
    NotesTab* notes = notesTab();
    return notes ? notes->editor() : nullptr;
}

void StudyPanel::showBody() {
    // Deleting the old body also removes it from the layout and ends the connections made for its
    // list, so only one body is ever below the tabs.
    delete m_body;
    m_body = m_tab == StudyTab::notes ? new NotesTab(m_resource, this) : makeListBody(m_tab);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body, 1);
}

QWidget* StudyPanel::makeListBody(StudyTab tab) {
    auto* list = new QListWidget(this);
    list->setWordWrap(true);
    list->setFrameShape(QFrame::NoFrame);
    // Clears and refills the whole list. The resource is held by a QPointer copy, so a refresh
    // after its deletion leaves the list as it was. It is connected with the list as context,
    // which ends the connections when the list is deleted.
    auto refresh = [list, tab, resource = m_resource] {
        if (!resource) return;
        list->clear();
        if (tab == StudyTab::snips) {
            for (const Snip* s : resource->snips()) {
                const QString anchor = s->anchor() ? s->anchor()->label() + QStringLiteral(" · ") : QString();
                list->addItem(anchor + (s->ocrDone() ? s->ocrText() : QStringLiteral("Recognizing text…")));
            }
        } else if (tab == StudyTab::highlights) {
            for (const Highlight* h : resource->highlights())
                list->addItem(h->text());
        } else {
            for (const CaptureItem* c : resource->captures())
                list->addItem(c->text());
        }
    };
    if (m_resource) {
        connect(m_resource, &Record::changed, list, [refresh](int field) {
            if (field == Resource::Snips || field == Resource::Highlights || field == Resource::Captures)
                refresh();
        });
    }
    // The resource's own signal is filtered to its three collections. This one catches a change
    // within a single snip, such as its text replacing the "Recognizing text…" line, and skips
    // snips of other resources.
    if (ModelContext* context = mainContext()) {
        connect(context, &ModelContext::recordChanged, list,
                [refresh, resource = m_resource](Record* record, int) {
                    auto* snip = qobject_cast<Snip*>(record);
                    if (snip && snip->resource() == resource) refresh();
                });
    }
    // The first fill; the connections above only react to later changes.
    refresh();
    return list;
}
