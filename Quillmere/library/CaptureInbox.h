#pragma once

#include "model/Enums.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

class CaptureRow;
class LiveQuery;
class QLabel;
class CaptureItem;
class QScrollArea;

class QStackedWidget;

// One of the Library's capture inboxes: every capture of one queue across all resources, newest first,
// done ones included, with "Clear Completed". A capture's row is built only once it comes near the visible
// part of the list on screen; until then its place is sized from the rows measured so far.
class CaptureInbox : public QWidget {
    Q_OBJECT
public:
    static constexpr int preloadMargin = 400; // pixels beyond the visible area where rows are built
    static constexpr int listMargin = 8;
    static constexpr int sideMargin = 16;
    static constexpr int rowSpacing = 2;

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

    // The rows built so far (every capture near the visible part has one once the inbox is on screen),
    // in display order.
    QList<CaptureRow*> rows() const;
    int captureCount() const { return int(m_slots.size()); }
    // The row of the index-th capture, or null while it has not come near the visible part.
    CaptureRow* rowAt(int index) const;
    QScrollArea* scrollArea() const { return m_list; }
    QPushButton* clearButton() const { return m_clear; }
    // A host that shows the title, the subtitle and the button in its own header hides the inbox's.
    void setHeaderShown(bool shown);
    QWidget* placeholder() const { return m_placeholder; }

Q_SIGNALS:
    // The open or completed count changed.
    void countsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        CaptureItem* item = nullptr;
        int y = 0;
        int height = 0;
        CaptureRow* row = nullptr;
    };

    void refresh();
    // Follows the query: a slot per capture, keeping the rows already built.
    void syncSlots();
    // Places every capture from the heights known, keeping the capture at the top of the view in place.
    void layoutSlots();
    void settleScrollBar();
    void loadVisible();
    void loadRows(int margin);
    int rowWidth() const;
    int estimatedHeight() const;
    CaptureKind m_kind;
    LiveQuery* m_query;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPointer<QPushButton> m_clear;
    QStackedWidget* m_content;
    QScrollArea* m_list;
    QWidget* m_host;
    QWidget* m_placeholder;
    QList<Slot> m_slots;
    qint64 m_measuredTotal = 0; // of the rows measured, for the height of those not built
    int m_measuredCount = 0;
    int m_layoutWidth = 0;
    bool m_loading = false;
    bool m_preloadWanted = false;
};
