#pragma once

#include "model/Enums.h"

#include <QPointer>
#include <QWidget>

class CaptureItem;
class QLineEdit;
class QVBoxLayout;
class Resource;

// The Queue tab: a field to park something to look up later, then the resource's look-up queue
// ("Rabbit-Hole Queue") and thought queue ("Thought Parking Lot"), newest first, each capture a CaptureRow.
// Follows the captures as they are made, moved, ticked or deleted anywhere.
class QueueTab : public QWidget {
    Q_OBJECT
public:
    explicit QueueTab(Resource* resource, QWidget* parent = nullptr);

    // The resource's captures of one queue ("lookup" exactly for look-ups, anything else a thought),
    // newest first, stable.
    static QList<CaptureItem*> captures(const Resource* resource, CaptureKind kind);
    static QString sectionTitle(CaptureKind kind);

    void submitDraft();
    QLineEdit* draftField() const { return m_draft; }
    // The section titles shown, in order; empty while the empty state shows.
    QStringList sectionTitles() const { return m_sections; }
    QWidget* content() const { return m_content; }

private:
    void rebuild();
    void scheduleRebuild();

    QPointer<Resource> m_resource;
    QLineEdit* m_draft;
    QVBoxLayout* m_body;
    QPointer<QWidget> m_content;
    QStringList m_sections;
    bool m_pending = false;
};
