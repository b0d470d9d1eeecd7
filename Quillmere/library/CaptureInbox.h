#pragma once

#include "model/Enums.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

class CaptureRow;
class LiveQuery;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class QStackedWidget;

// One of the Library's capture inboxes: every capture of one queue across all resources, newest first,
// done ones included, with "Clear Completed".
class CaptureInbox : public QWidget {
    Q_OBJECT
public:
    explicit CaptureInbox(CaptureKind kind, QWidget* parent = nullptr);
    // The inbox owns its "Clear Completed" button wherever a host shows it.
    ~CaptureInbox() override;

    CaptureKind kind() const { return m_kind; }
    int openCount() const;
    int completedCount() const;
    QString title() const;
    QString subtitle() const;
    // Deletes every capture of the inbox that is done now.
    void clearCompleted();
    // Asks "Remove <n> completed item(s)?" and clears on "Remove".
    void confirmClear();

    // One capture row per capture, in display order.
    QList<CaptureRow*> rows() const;
    QPushButton* clearButton() const { return m_clear; }
    // A host that shows the title, the subtitle and the button in its own header hides the inbox's.
    void setHeaderShown(bool shown);
    QWidget* placeholder() const { return m_placeholder; }

Q_SIGNALS:
    // The open or completed count changed.
    void countsChanged();

private:
    void refresh();
    void rebuildRows();
    CaptureKind m_kind;
    LiveQuery* m_query;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPointer<QPushButton> m_clear;
    QStackedWidget* m_content;
    QScrollArea* m_list;
    QVBoxLayout* m_rows;
    QWidget* m_placeholder;
};
