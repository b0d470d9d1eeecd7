#include "notes/NotesEditor.h"

#include "app/AppState.h"
#include "model/Models.h"

NotesEditor::NotesEditor(Resource* resource, std::function<void()> onTyping, QWidget* parent)
    : QTextEdit(parent), m_resource(resource), m_onTyping(std::move(onTyping)) {
    setAcceptRichText(false);
    setPlaceholderText(QStringLiteral("Write your notes in Markdown…"));
    pullFromResource();
    AppState::shared().notes()->textView = this;
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_pulling || !m_resource) return;
        m_resource->setNotes(toPlainText());
        if (!AppState::shared().notes()->isInserting() && m_onTyping) m_onTyping();
    });
    if (resource) {
        connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Notes) pullFromResource();
        });
    }
}

void NotesEditor::pullFromResource() {
    if (!m_resource) return;
    const QString notes = m_resource->notes();
    if (notes == toPlainText()) return;
    m_pulling = true;
    const int position = textCursor().position();
    setPlainText(notes);
    QTextCursor c = textCursor();
    c.setPosition(std::min(position, int(notes.size())));
    setTextCursor(c);
    m_pulling = false;
}
