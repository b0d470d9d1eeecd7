#pragma once

#include "focus/FloatingPanel.h"

#include <QObject>
#include <QPointer>

// Owner of the Quick Capture panel: a small floating bar over any application that parks a thought, or a
// look-up when the text begins with "?". Return files it, Escape, the hot key or a click elsewhere
// closes it and drops the text.
class QuickCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int topInset = 180;

    static QuickCapture& shared();

    QPointer<FloatingPanel> panel;
    // userTime: the X server time of the key press that asked for the panel (0: now).
    void show(unsigned userTime = 0);
    void close();
    // The hot key: closes an open panel, opens one otherwise.
    void toggle(unsigned userTime = 0);
    // Files the text: a look-up without its "?" when it begins with one, otherwise a thought.
    static void submit(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hides and deletes one panel; gives focus back to the window active before when asked.
    void dismiss(FloatingPanel* which, bool restoreFocus);
    uint32_t m_previousActive = 0;
};

void showQuickCapture();
