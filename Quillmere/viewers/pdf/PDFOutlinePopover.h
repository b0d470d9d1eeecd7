/*
 * A fixed-size popup frame that is filled through setItems and answers through two signals, one
 * for a chosen entry and one for being hidden.
 */
#pragma once

#include "viewers/pdf/PDFController.h"

#include <QFrame>
#include <QList>

class QListWidget;
class QStackedWidget;

// The table-of-contents popover: the flattened outline, or a placeholder when the PDF has none.
class PDFOutlinePopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 420;
    static constexpr int kIndentPerDepth = 14;

    explicit PDFOutlinePopover(QWidget* parent = nullptr);
    void setItems(const QList<PDFController::OutlineItem>& items);
    QListWidget* list() const { return m_list; }
    bool showsPlaceholder() const;

Q_SIGNALS:
    void activated(const PDFController::OutlineItem& item);
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // In the same order as the rows of m_list, which hold only label and depth; the full entry is
    // looked up here.
    QList<PDFController::OutlineItem> m_items;
    QStackedWidget* m_stack;
    QListWidget* m_list;
};
