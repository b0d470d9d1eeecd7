/*
 * Moves widgets from a screen's own bar to its host.
 */
#include "app/ToolbarContribution.h"

#include <QLayout>
#include <QToolBar>

QList<QWidget*> handOverToolbarItems(QToolBar* bar, QWidget* row, const QList<QWidget*>& items,
                                     QList<QPointer<QWidget>>& taken) {
    for (QWidget* item : items) {
        row->layout()->removeWidget(item);
        // Unparented, the item no longer dies with row.
        item->setParent(nullptr);
        taken.append(item);
    }
    bar->hide();
    return items;
}
