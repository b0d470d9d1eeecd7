/*
 * Passes the page view's context menu through trimContextMenu before use.
 */
#include "viewers/pdf/StudyPDFView.h"

#include "app/TrimContextMenu.h"

void StudyPDFView::prepareContextMenu(QMenu* menu) {
    trimContextMenu(menu);
}
