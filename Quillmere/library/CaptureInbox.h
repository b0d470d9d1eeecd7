#pragma once

#include "model/Enums.h"

#include <QWidget>

class LiveQuery;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// One of the Library's capture inboxes: every capture of one queue across all resources, newest first,
// done ones included, with "Clear Completed".
class CaptureInbox : public QWidget {
    Q_OBJECT
public:
    explicit CaptureInbox(CaptureKind kind, QWidget* parent = nullptr);

    CaptureKind kind() const { return m_kind; }
    int openCount() const;
    int completedCount() const;
    QString title() const;
    QString subtitle() const;
    // Deletes every capture of the inbox that is done now.
    void clearCompleted();
    // Asks "Remove <n> completed item(s)?" and clears on "Remove".
    void confirmClear();

    QListView* list() const { return m_list; }
    QPushButton* clearButton() const { return m_clear; }
    QWidget* placeholder() const { return m_placeholder; }

private:
    void refresh();
    CaptureKind m_kind;
    LiveQuery* m_query;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_clear;
    QStackedWidget* m_content;
    QListView* m_list;
    QWidget* m_placeholder;
};
