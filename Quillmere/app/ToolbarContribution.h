#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QtPlugin>

class QAction;
class QToolBar;

// A screen whose controls belong in its host's toolbar. Until a host takes them, the screen shows them in
// a bar of its own.
class ToolbarContribution {
public:
    virtual ~ToolbarContribution() = default;
    // Hands the items over, in order, for the host to lay into its toolbar; the screen hides its own bar
    // and still deletes the items when it goes.
    virtual QList<QWidget*> takeToolbarItems() = 0;
    // Actions whose shortcuts should act anywhere in the host, not only with focus inside the screen.
    virtual QList<QAction*> hostShortcuts() const { return {}; }
};

// The usual takeToolbarItems: takes items out of row (the screen's own bar's row of items) for the host,
// keeps them in taken for the screen to delete when it goes, and hides bar. Answers the items, in order.
QList<QWidget*> handOverToolbarItems(QToolBar* bar, QWidget* row, const QList<QWidget*>& items,
                                     QList<QPointer<QWidget>>& taken);

#define QuillmereToolbarContribution_iid "org.quillmere.ToolbarContribution"
Q_DECLARE_INTERFACE(ToolbarContribution, QuillmereToolbarContribution_iid)
