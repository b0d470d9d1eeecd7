/*
 * Ties the life of a subclass's controller to the visibility of its screen: showing the screen
 * makes one when none is held, and a hide that comes from the program drops it. The subclass
 * starts and gives up the controller, while this class places the view, deletes both and calls
 * refresh after each change.
 */
#include "viewers/WebControllerHost.h"

#include "viewers/StudyWebView.h"

#include <QGridLayout>
#include <QHideEvent>

WebControllerHost::WebControllerHost(QWidget* parent) : QWidget(parent) {}

void WebControllerHost::setViewerArea(QWidget* area, const QList<QWidget*>& layersAbove) {
    m_area = area;
    m_layersAbove.clear();
    for (QWidget* layer : layersAbove)
        m_layersAbove.append(layer);
}

void WebControllerHost::makeController() {
    StudyWebView* view = startController();
    // Set even when no view came back, so the next show does not start a second controller.
    m_hosting = true;
    if (view && m_area) {
        view->setParent(m_area);
        static_cast<QGridLayout*>(m_area->layout())->addWidget(view, 0, 0);
        view->show();
        // The view was added last and lies on top, so the layers are raised over it, lowest first.
        for (const QPointer<QWidget>& layer : std::as_const(m_layersAbove)) {
            if (layer) layer->raise();
        }
        m_view = view;
        m_ready = true;
    }
    refresh();
}

void WebControllerHost::dropController() {
    QObject* controller = releaseController();
    if (!controller) return;
    m_hosting = false;
    m_ready = false;
    if (StudyWebView* view = m_view) {
        m_view = nullptr;
        if (m_area) m_area->layout()->removeWidget(view);
        view->deleteLater();
    }
    controller->deleteLater();
    refresh();
}

void WebControllerHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_hosting) makeController();
}

void WebControllerHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window hides nothing for good; a screen taken away does.
    if (!event->spontaneous()) dropController();
}
