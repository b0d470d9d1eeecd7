#pragma once

#include "app/AppState.h"

#include <QAction>
#include <QObject>

class QMenuBar;
class QuitAction;

// The application's menus: File (adding, export, preferences, quit), Edit (paste), Study, and Help. Every
// action works on AppState::shared() and FocusEngine::shared(), from every window.
class StudyCommands : public QObject {
    Q_OBJECT
public:
    explicit StudyCommands(QObject* parent = nullptr);

    void populate(QMenuBar* bar);
    QAction* action(const QString& title) const;
    // Every command with a shortcut, for windows other than the study window to carry as well.
    QList<QAction*> shortcutActions() const;

    // The actions, callable from tests.
    static void addYouTubeOrWebURL();
    static void exportMarkdownCommand();
    static void toggleStudyPanel();
    static void snipIntoNotes();
    static void startOrEndFocus();
    // Into the text field with focus; otherwise the Library adds the link on the clipboard.
    static void paste();

Q_SIGNALS:
    void quitRequested(QuitSource source);
    void preferencesRequested();
    void aboutRequested();
    void checkForUpdatesRequested();

private:
    QAction* make(const QString& title, const QKeySequence& shortcut, std::function<void()> run);
    QList<QAction*> m_actions;
    QuitAction* m_quit;
};
