/*
 * Shows one of three controls, or none, chosen from the shared engine's session and the resource
 * at hand. Each session change runs refresh(), which picks the form and the visible child. The
 * popover isn't opened by the click itself: startAction() flips a flag in AppState, and its change
 * signal runs syncPopover(), so other code that changes the flag reaches the popover in the same
 * way.
 */
#include "focus/FocusButton.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "app/Shortcuts.h"
#include "focus/FocusEngine.h"
#include "focus/HoldToEndButton.h"
#include "focus/StartFocusPopover.h"
#include "model/Models.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QToolButton>

namespace {
QString shortcutText() {
    return Shortcuts::text(Shortcuts::startOrEndFocus);
}
} // namespace

FocusButton::FocusButton(Resource* resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
    setObjectName(QStringLiteral("focusButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_hold = new HoldToEndButton([] { FocusEngine::shared().end(); }, this);
    m_end = new QToolButton(this);
    m_end->setObjectName(QStringLiteral("endFocusButton"));
    m_end->setText(QStringLiteral("End Focus"));
    m_end->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-stop-symbolic")));
    m_end->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_end->setToolTip(QStringLiteral("End Focus and open the Session Wrap-up (%1)").arg(shortcutText()));
    QPalette tinted = m_end->palette();
    tinted.setColor(QPalette::ButtonText, accentNSColor());
    m_end->setPalette(tinted);
    m_start = new QToolButton(this);
    m_start->setObjectName(QStringLiteral("startFocusButton"));
    m_start->setText(QStringLiteral("Start Focus"));
    m_start->setIcon(symbolIcon(QStringLiteral("scope")));
    m_start->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_start->setToolTip(QStringLiteral("Start Focus Mode (%1)").arg(shortcutText()));
    for (QWidget* w :
         {static_cast<QWidget*>(m_hold), static_cast<QWidget*>(m_end), static_cast<QWidget*>(m_start)})
        row->addWidget(w);
    connect(m_end, &QToolButton::clicked, this, &FocusButton::endAction);
    connect(m_start, &QToolButton::clicked, this, &FocusButton::startAction);
    connect(&FocusEngine::shared(), &FocusEngine::sessionChanged, this, &FocusButton::refresh);
    connect(&AppState::shared(), &AppState::showFocusPopoverChanged, this, &FocusButton::syncPopover);
    // No signal has come yet, so the first form is set here.
    refresh();
}

void FocusButton::refresh() {
    FocusEngine& focus = FocusEngine::shared();
    // The order matters: a Lock session also has a session(), so testing that first would offer
    // End Focus, which ends on one click.
    m_form = focus.isLocked()  ? Form::HoldToEnd
             : focus.session() ? Form::EndFocus
             : m_resource      ? Form::StartFocus
                               : Form::None;
    m_hold->setVisible(m_form == Form::HoldToEnd);
    m_end->setVisible(m_form == Form::EndFocus);
    m_start->setVisible(m_form == Form::StartFocus);
    setVisible(m_form != Form::None);
    // A partly grown fill would otherwise still show when the hold control next appears.
    if (m_form != Form::HoldToEnd) m_hold->setProgress(0);
    if (m_form != Form::StartFocus && m_popover) m_popover->close();
}

void FocusButton::endAction() {
    FocusEngine::shared().end();
}

void FocusButton::startAction() {
    AppState& app = AppState::shared();
    app.setShowFocusPopover(!app.showFocusPopover());
}

void FocusButton::syncPopover() {
    const bool wanted = AppState::shared().showFocusPopover();
    if (!wanted) {
        if (m_popover) m_popover->close();
        return;
    }
    // isVisible() is also false while a parent is hidden, so nothing opens without a button on
    // screen to hang from. A popover already there is kept.
    if (m_popover || m_form != Form::StartFocus || !m_start->isVisible()) return;
    m_popover = new StartFocusPopover(m_resource, this);
    // Sized before it is placed: a 300-wide popover under a 100-wide button starts 100 to the left
    // of the button's left edge.
    m_popover->adjustSize();
    const QPoint below = m_start->mapToGlobal(QPoint(m_start->width() / 2, m_start->height()));
    m_popover->move(below.x() - m_popover->width() / 2, below.y() + 4);
    m_popover->show();
}
