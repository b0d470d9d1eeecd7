#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class NotesEditor;
class Resource;
class QTabBar;
class QStackedWidget;
class QListWidget;

// The Study Panel's tabs; raw values are stored under "studyTab".
enum class StudyTab { notes, snips, highlights, queue };
QString studyTabRaw(StudyTab tab);
QString studyTabTitle(StudyTab tab);
StudyTab studyTabFromRaw(const QString& raw); // "notes" for anything unknown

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
