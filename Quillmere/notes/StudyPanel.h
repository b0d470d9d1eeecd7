#pragma once

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class Resource;
class QTabBar;
class QStackedWidget;
class QListWidget;

// The Study Panel's tabs; raw values are stored under "studyTab".
enum class StudyTab { notes, snips, highlights, queue };
QString studyTabRaw(StudyTab tab);
QString studyTabTitle(StudyTab tab);
StudyTab studyTabFromRaw(const QString& raw); // "notes" for anything unknown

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

// The Study Panel of one resource: Notes, Snips, Highlights and Queue.
class StudyPanel : public QWidget {
    Q_OBJECT
public:
    explicit StudyPanel(Resource* resource, QWidget* parent = nullptr);
    NotesEditor* editor() const { return m_editor; }

private:
    void refreshLists();
    QPointer<Resource> m_resource;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    NotesEditor* m_editor;
    QListWidget* m_snips;
    QListWidget* m_highlights;
    QListWidget* m_queue;
};
