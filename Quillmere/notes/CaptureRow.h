#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class CaptureItem;
class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;

// One capture wherever captures are listed (the Queue tab, the Library's inboxes, the wrap-up sheet):
// Done, the text, a detail line, a jump back for the open resource, and a menu to copy, open or search,
// move to the other queue and delete. Writes into the record; follows its changes.
class CaptureRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleCharacters = 60;

    // showContext: the detail line is the capture's context label (the Library) instead of its position.
    CaptureRow(CaptureItem* item, bool showContext, QWidget* parent = nullptr);

    CaptureItem* item() const { return m_item; }

    // The text as a web link: only when it parses and its scheme, as written, is exactly http or https.
    static std::optional<QUrl> link(const QString& text);
    // The web search for text, the whole text percent-encoded as the query item "q".
    static QUrl searchURL(const QString& text);
    static QString detailText(const CaptureItem* item, bool showContext);
    // The capture has a position and belongs to the open resource.
    static bool canJump(const CaptureItem* item);
    static QString deleteTitle(const QString& text);

    // The row's context menu, built afresh (the caller owns it).
    QMenu* buildMenu(QWidget* parent = nullptr);

    void jumpToSource();
    void copyText();
    void openOrSearch();
    void moveToOtherQueue();
    void askToDelete();
    void remove();

    QCheckBox* doneBox() const { return m_done; }
    QLabel* textLabel() const { return m_text; }
    QLabel* detailLabel() const { return m_detail; }
    QToolButton* jumpButton() const { return m_jump; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QPointer<CaptureItem> m_item;
    bool m_showContext;
    QCheckBox* m_done;
    QLabel* m_text;
    QLabel* m_detail;
    QToolButton* m_jump;
};
