/*
 * Takes marked items out of a context menu under Lock, then tidies the separators they leave
 * behind.
 */
#include "app/TrimContextMenu.h"

#include "app/AppState.h"

#include <QAction>
#include <QMenu>

void trimContextMenu(QMenu* menu) {
    trimContextMenu(menu, AppState::shared().isLocked());
}

void trimContextMenu(QMenu* menu, bool locked) {
    if (!menu || !locked) return;

    const QList<QAction*> items = menu->actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const QString name = items[i]->objectName();
        if (name == QLatin1String(kSearchWebMenuItem) || name == QLatin1String(kShareMenuItem))
            menu->removeAction(items[i]);
    }

    // Starting as true makes a leading separator count as a repeat: separator, Copy, separator,
    // separator, Paste becomes Copy, separator, Paste.
    bool previousWasSeparator = true;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator() && previousWasSeparator) {
            menu->removeAction(item);
            continue;
        }
        previousWasSeparator = item->isSeparator();
    }

    // The loop above leaves at most one separator at the end.
    const QList<QAction*> left = menu->actions();
    if (!left.isEmpty() && left.last()->isSeparator()) menu->removeAction(left.last());
}
