#pragma once

#include "model/Models.h"

#include <QObject>
#include <QPointer>
#include <QTextEdit>

// Inserts text into a resource's notes: at the caret of the live notes editor when it is on screen and
// shows that resource, otherwise at the end of the stored notes.
class NotesController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stored by the notes editor when it builds its view; dropped when the view goes away.
    QPointer<QTextEdit> textView;
    // The resource that view shows; insertions for any other resource go into its record.
    QPointer<Resource> textViewResource;
    bool isInserting() const { return m_isInserting; }

    void insert(const QString& text, Resource* resource);

private:
    bool m_isInserting = false;
};
