#pragma once

#include "viewers/StudyWebView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// A viewer screen whose controller owns a web view (the web viewer, the video player). The screen makes
// its controller when it comes on screen and drops it, view and all, when it is taken away (a minimised
// window keeps it); a screen that comes back makes a new one. The controller's web view fills the
// viewer area, below the layers that cover it while it must not be seen.
class WebControllerHost : public QWidget {
    Q_OBJECT
public:
    // The controller's web view is in the viewer area.
    bool isReady() const { return m_ready; }

protected:
    explicit WebControllerHost(QWidget* parent = nullptr);

    // The area the web view fills (its layout a one-cell QGridLayout) and the layers kept above it,
    // lowest first; set once while the screen is built.
    void setViewerArea(QWidget* area, const QList<QWidget*>& layersAbove);

    // Makes, connects and starts a new controller; answers its web view, null when it made none.
    virtual StudyWebView* startController() = 0;
    // Stops the controller and gives it up, null when there is none; the host deletes it and its view.
    virtual QObject* releaseController() = 0;
    // Shows the screen's state again after the controller came or went.
    virtual void refresh() = 0;

    void makeController();
    // Also for the screen's own destructor (the base class's would be too late for the calls above).
    void dropController();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_area;
    QList<QPointer<QWidget>> m_layersAbove;
    QPointer<StudyWebView> m_view;
    bool m_hosting = false; // a controller is made and not yet dropped
    bool m_ready = false;
};
