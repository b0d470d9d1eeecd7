#pragma once

#include "model/Anchor.h"

#include <QPointer>
#include <QWidget>

class NotesEditor;
class QStackedWidget;
class QToolButton;
class Resource;

// The Notes tab of the Study Panel: a toolbar (anchor, snip, Edit / Preview) above the live editor or
// the rendered notes. It always starts in Edit; the mode is never stored.
class NotesTab : public QWidget {
    Q_OBJECT
public:
    explicit NotesTab(Resource* resource, QWidget* parent = nullptr);

    // "Page", "Timestamp" or "Position", by the resource's kind string.
    static QString anchorNoun(const QString& kindRaw);
    static QString anchorHelp(const QString& kindRaw);
    static QString snipHelp(const QString& kindRaw);

    bool isPreview() const { return m_preview; }
    void setPreview(bool preview);
    void insertAnchor();
    void jump(const Anchor& anchor);

    NotesEditor* editor() const { return m_editor; }
    // What Preview shows right now: the rendered notes or the empty state.
    QWidget* previewContent() const { return m_previewContent; }
    QToolButton* anchorButton() const { return m_anchorButton; }
    QToolButton* snipButton() const { return m_snipButton; }

private:
    void showContent();
    // The rendered notes of Preview, built anew for each text shown.
    QWidget* makePreview(const QString& notes);

    QPointer<Resource> m_resource;
    bool m_preview = false;
    QToolButton* m_anchorButton;
    QToolButton* m_snipButton;
    QToolButton* m_editButton;
    QToolButton* m_previewButton;
    QWidget* m_contentHost;
    QPointer<NotesEditor> m_editor;
    QPointer<QWidget> m_previewContent;
};
