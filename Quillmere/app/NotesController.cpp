/*
 * Adds text to a resource's notes through the visible editor's caret or the stored string;
 * isInserting() is true only during the editor route.
 */
#include "app/NotesController.h"

#include "model/Models.h"

void NotesController::insert(const QString& text, Resource* resource) {
    if (textView && textView->isVisible() && resource && textViewResource == resource) {
        m_isInserting = true;
        QTextCursor cursor = textView->textCursor();
        cursor.insertText(text);
        textView->setTextCursor(cursor);
        m_isInserting = false;
        return;
    }
    if (!resource) return;
    const QString notes = resource->notes();
    // A whole line must start on its own: "a" plus "b\n" becomes "a\nb\n".
    if (!notes.isEmpty() && !notes.endsWith(QLatin1Char('\n')) && text.endsWith(QLatin1Char('\n')))
        resource->setNotes(notes + QLatin1Char('\n'));
    resource->setNotes(resource->notes() + text);
}
