/*
 * Registers with WorkspaceView the function that picks a viewer by resource kind; the web viewer
 * alone is built without the compact flag.
 */
#include "shell/ViewerFactory.h"

#include "model/Models.h"
#include "viewers/pdf/PDFViewer.h"
#include "viewers/video/YouTubeViewer.h"
#include "viewers/web/WebViewer.h"
#include "workspace/WorkspaceView.h"

void installViewerFactory() {
    WorkspaceView::setViewerFactory(
        [](Resource* r, ViewerBridge* bridge, bool compact, QWidget* parent) -> QWidget* {
            if (!r) return nullptr;
            switch (r->kind()) {
            case ResourceKind::pdf:
                return makePDFViewer(r, bridge, compact, parent);
            case ResourceKind::web:
                return new WebViewer(r, bridge, parent);
            case ResourceKind::youtube:
                return new YouTubeViewer(r, bridge, compact, parent);
            }
            // Reached only if kind() holds a value outside the three cases; like a null resource,
            // it gives no viewer.
            return nullptr;
        });
}
