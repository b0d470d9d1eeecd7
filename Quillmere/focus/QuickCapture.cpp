/*
 * Shows a floating bar, routes its text to the app state and hands focus back afterwards. The view
 * reports submit and cancel through callbacks, which close the bar first and then, on submit, file
 * the text. The panel pointer marks the current bar, while the remembered X11 window survives the
 * replacement of a bar, so a later close can still return to it. A bar that loses focus is
 * dismissed without that return.
 */
#include "focus/QuickCapture.h"

#include "app/AppState.h"
#include "focus/QuickCaptureView.h"
#include "platform/X11Windows.h"

#include <QEvent>
#include <QLineEdit>
#include <QWindow>

QuickCapture& QuickCapture::shared() {
    static QuickCapture* capture = new QuickCapture;
    return *capture;
}

void QuickCapture::submit(const QString& text) {
    // Trimming first means leading spaces cannot hide the mark: "  ?entropy" is filed as the
    // look-up "entropy".
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'?'))
        AppState::shared().capture(trimmed.mid(1), CaptureKind::lookup);
    else
        AppState::shared().capture(trimmed, CaptureKind::thought);
}

void QuickCapture::show(unsigned userTime) {
    QPointer<QuickCapture> self(this);
    auto* view = new QuickCaptureView(
        [self](const QString& text) {
            if (self) self->close();
            QuickCapture::submit(text);
        },
        [self] {
            if (self) self->close();
        });
    auto* bar = new FloatingPanel(view, FloatingPanel::Focus::Takes, 16);
    bar->setObjectName(QStringLiteral("quickCapturePanel"));
    bar->setWindowTitle(QStringLiteral("Quick Capture"));
    bar->onCancel = [self] {
        if (self) self->close();
    };
    bar->installEventFilter(this);
    bar->position(topInset);

    const uint32_t active = X11Windows::activeWindow();
    if (!panel) m_previousActive = active; // a second show keeps the window of the first
    // Forces the native window into existence, so that windowHandle() is not null and the time is
    // set before the bar is shown.
    bar->winId();
    X11Windows::setUserTime(bar->windowHandle(), userTime);
    bar->present();
    if (X11Windows::available())
        X11Windows::requestActivation(uint32_t(bar->winId()), 1, userTime);
    else
        bar->activateWindow();
    view->field()->setFocus(Qt::ActiveWindowFocusReason);

    FloatingPanel* old = panel;
    // The new bar becomes current before the old one is dismissed, so a late event from the old
    // one cannot clear the pointer to the new.
    panel = bar;
    if (old) dismiss(old, false);
}

void QuickCapture::close() {
    if (!panel) return;
    FloatingPanel* open = panel;
    panel = nullptr;
    dismiss(open, true);
}

void QuickCapture::toggle(unsigned userTime) {
    if (panel)
        close();
    else
        show(userTime);
}

void QuickCapture::dismiss(FloatingPanel* which, bool restoreFocus) {
    which->removeEventFilter(this);
    which->hide();
    // Deletion waits for the event loop because this can run inside a callback of the view the
    // panel holds.
    which->deleteLater();
    const uint32_t previous = m_previousActive;
    if (!restoreFocus || !previous || previous == uint32_t(which->winId())) return;
    m_previousActive = 0;
    if (X11Windows::windowExists(previous)) X11Windows::requestActivation(previous, 2);
}

bool QuickCapture::eventFilter(QObject* watched, QEvent* event) {
    // Losing the focus closes the panel that lost it (a newer panel stays), and focus stays where the
    // learner put it.
    if (event->type() == QEvent::WindowDeactivate) {
        auto* which = qobject_cast<FloatingPanel*>(watched);
        if (which && which->isVisible()) {
            if (which == panel) panel = nullptr;
            dismiss(which, false);
        }
    }
    return QObject::eventFilter(watched, event);
}

void showQuickCapture() {
    QuickCapture::shared().show();
}
