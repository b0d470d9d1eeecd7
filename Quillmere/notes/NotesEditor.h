#pragma once

#include <QPointer>
#include <QTextEdit>

#include <functional>

class Resource;

// The live Markdown notes editor of one resource: writes every change the learner makes into
// Resource.notes, then reports it as typing unless the notes controller is inserting; follows changes
// made to the notes elsewhere.
class NotesEditor : public QTextEdit {
    Q_OBJECT
public:
    NotesEditor(Resource* resource, std::function<void()> onTyping, QWidget* parent = nullptr);

private:
    void pullFromResource();
    QPointer<Resource> m_resource;
    std::function<void()> m_onTyping;
    bool m_pulling = false;
};
