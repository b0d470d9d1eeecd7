#pragma once

#include <QObject>
#include <QPointer>
#include <QTextEdit>

class Resource;

// Inserts text into a resource's notes: at the caret of the live notes editor when it is on screen,
// otherwise at the end of the stored notes.
class NotesController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stored by the notes editor when it builds its view; dropped when the view goes away.
    QPointer<QTextEdit> textView;
    bool isInserting() const { return m_isInserting; }

    void insert(const QString& text, Resource* resource);

private:
    bool m_isInserting = false;
};
