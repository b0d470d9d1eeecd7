/*
 * Hosts RootView as the central widget, and turns a close into a hide until allowClose() has been
 * called.
 */
#include "shell/StudyWindow.h"

#include "shell/RootView.h"
#include "shell/ViewerFactory.h"

#include <QCloseEvent>

StudyWindow::StudyWindow() {
    installViewerFactory();
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quillmere"));
    m_root = new RootView(this);
    setCentralWidget(m_root);
    resize(defaultWidth, defaultHeight);
    setMinimumSize(RootView::minimumWidth, RootView::minimumHeight);
}

void StudyWindow::closeEvent(QCloseEvent* event) {
    // Set through allowClose(), which QuillmereApp::quit() calls just before it closes the
    // windows.
    if (m_closeAllowed) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Closing the study window leaves the application running.
    event->ignore();
    hide();
}
