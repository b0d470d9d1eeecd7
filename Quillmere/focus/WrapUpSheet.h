#pragma once

#include "model/Enums.h"

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QPointer>

class CaptureItem;
class CaptureRow;
class FocusSession;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;
class Resource;
class StatTile;

// The sheet that closes a focus session: what it achieved, the thoughts and look-ups parked while it
// ran, one takeaway that is stored on the session and goes to the top of the resource's notes, and the
// Markdown export of the resource. Follows the session record while it is shown.
class WrapUpSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;
    static constexpr int padding = 24;
    static constexpr int parkedMaximumHeight = 220;
    static constexpr int takeawayMaximumLines = 3;

    explicit WrapUpSheet(FocusSession* session, QWidget* parent = nullptr);

    FocusSession* session() const { return m_session; }

    // The session's captures of one queue, oldest first (a stable sort: equal times keep the store's
    // order). A kindRaw other than exactly "lookup" is the thought queue.
    static QList<CaptureItem*> captures(const FocusSession* session, CaptureKind kind);
    QList<CaptureItem*> captures(CaptureKind kind) const { return captures(m_session, kind); }
    // The goal, else the resource's title, else "Focus session".
    static QString subtitleText(const FocusSession* session);
    // The session's start date as the takeaway line writes it.
    static QString takeawayDate(const FocusSession* session);

    // One statistics tile.
    StatTile* statTile(const QString& title, const QString& symbol, const QString& value);

    // Stores the trimmed takeaway on the session and puts its line before the resource's notes, once
    // per showing; nothing while the text is blank or the session has no resource.
    void saveTakeaway();
    bool takeawaySaved() const { return m_takeawaySaved; }

    // Leaving the sheet by any road (Done, Escape, the window's close button) saves the takeaway first.
    void done(int result) override;

    QLabel* subtitleLabel() const { return m_subtitle; }
    QList<StatTile*> tiles() const { return m_tiles; }
    // The parked captures' scroll area, or the clean-run label: one of them exists at a time.
    QScrollArea* parkedArea() const;
    QLabel* cleanRunLabel() const;
    QStringList sectionTitles() const { return m_sectionTitles; }
    QList<CaptureRow*> rows() const;
    QWidget* takeawayBlock() const { return m_takeawayBlock; }
    QTextEdit* takeawayField() const { return m_field; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* doneButton() const { return m_done; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* parkedLists();
    QWidget* parkedSection(CaptureKind kind, QWidget* parent);
    void refresh();
    void rebuildParked();
    void scheduleRebuild();
    void fitTakeawayField();
    void fitHeight();
    void followResource();

    QPointer<FocusSession> m_session;
    QPointer<Resource> m_resource;
    QMetaObject::Connection m_resourceWatch;
    bool m_takeawaySaved = false;
    bool m_pending = false;

    QVBoxLayout* m_column;
    QLabel* m_subtitle;
    QList<StatTile*> m_tiles;
    QVBoxLayout* m_parkedSlot;
    QPointer<QScrollArea> m_parkedArea;
    QPointer<QWidget> m_cleanRun;
    QStringList m_sectionTitles;
    QWidget* m_takeawayBlock;
    QTextEdit* m_field;
    QPushButton* m_export;
    QPushButton* m_done;
};
