#pragma once

#include <QPointer>
#include <QWidget>

class NotesEditor;
class NotesTab;
class Resource;
class QTabBar;

// The Study Panel's tabs; raw values are stored under "studyTab".
enum class StudyTab { notes, snips, highlights, queue };
QString studyTabRaw(StudyTab tab);
QString studyTabTitle(StudyTab tab);
StudyTab studyTabFromRaw(const QString& raw); // "notes" for anything unknown

// The Study Panel of one resource: a switch between Notes, Snips, Highlights and Queue above the chosen
// tab. Only the chosen tab exists; switching builds the new one afresh. The choice is kept in "studyTab".
class StudyPanel : public QWidget {
    Q_OBJECT
public:
    explicit StudyPanel(Resource* resource, QWidget* parent = nullptr);

    StudyTab tab() const { return m_tab; }
    void setTab(StudyTab tab);
    QWidget* body() const { return m_body; }
    NotesTab* notesTab() const;
    NotesEditor* editor() const; // the live editor while the Notes tab shows Edit

private:
    void showBody();
    QWidget* makeListBody(StudyTab tab);

    QPointer<Resource> m_resource;
    StudyTab m_tab;
    QTabBar* m_tabs;
    QPointer<QWidget> m_body;
};
