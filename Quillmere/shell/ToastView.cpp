/*
 * Shows the shared AppState's current toast in one reusable capsule that slides in below the top
 * bar. Each toastChanged signal leads to follow(), which sends the capsule away when there is no
 * toast, or refills it and starts its entrance. Because the capsule is reused, a toast being
 * replaced is first copied into a separate label that animates out on its own. Resizing the
 * parent, or changes to the top bar, reach eventFilter(), which aims the capsule at a newly
 * computed place.
 */
#include "shell/ToastView.h"

#include "app/AppState.h"
#include "app/FloatingPanelEffect.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "app/PanelTransition.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

ToastView::ToastView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("toast"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(6);
    m_icon = new QLabel(this);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    QFont f = m_label->font();
    f.setWeight(QFont::Medium);
    m_label->setFont(f);
    layout->addWidget(m_icon);
    layout->addWidget(m_label);

    m_transition = new PanelTransition(this, PanelTransition::Edge::Top, PanelTransition::toastSpring,
                                       new FloatingPanelEffect(FloatingPanelEffect::toastShadow));
    // The parent must not be null: it is used here directly, and its resizes drive the centring.
    parent->installEventFilter(this);
    connect(&AppState::shared(), &AppState::toastChanged, this, &ToastView::follow);
    hide();
    // Picks up a toast that was set before this view existed, for which no signal will come.
    follow();
}

QString ToastView::text() const {
    return m_transition->isShown() ? m_label->text() : QString();
}

bool ToastView::isInTransition() const {
    return m_transition->isAnimating();
}

QList<QWidget*> ToastView::leavingToasts() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : m_leaving) {
        if (w) out.append(w);
    }
    return out;
}

void ToastView::setTopBar(QWidget* bar) {
    if (m_topBar == bar) return;
    // The old bar's filter is removed so that its moves no longer trigger repositioning. A bar
    // that has been destroyed reads as null here.
    if (m_topBar) m_topBar->removeEventFilter(this);
    m_topBar = bar;
    if (bar) bar->installEventFilter(this);
    reposition();
}

void ToastView::follow() {
    const auto toast = AppState::shared().toast();
    if (!toast) {
        m_transition->leave();
        return;
    }
    // The one on screen leaves as a picture of itself, so that this capsule can bring in the new one.
    if (m_transition->isShown() && !isHidden()) leaveAsGhost();
    m_symbol = toast->symbol;
    m_label->setText(toast->text);
    const QIcon icon = symbolIcon(toast->symbol);
    m_icon->setPixmap(icon.pixmap(16, 16));
    m_icon->setVisible(!icon.isNull());
    adjustSize();
    raise();
    // Every toast enters afresh from the edge.
    m_transition->hideNow();
    m_transition->enter(place());
}

// Must run before follow() changes the labels, since grab() pictures their present content. The
// ghost gets its own transition because the capsule's is about to restart.
void ToastView::leaveAsGhost() {
    auto* ghost = new QLabel(parentWidget());
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setObjectName(QStringLiteral("leavingToast"));
    // The picture without the shadow and fade, which the ghost's own effect adds again.
    graphicsEffect()->setEnabled(false);
    ghost->setPixmap(grab());
    graphicsEffect()->setEnabled(true);
    auto* effect = new FloatingPanelEffect(FloatingPanelEffect::toastShadow);
    auto* transition =
        new PanelTransition(ghost, PanelTransition::Edge::Top, PanelTransition::toastSpring, effect);
    transition->place(geometry());
    // Starts from the capsule's present opacity, so a toast replaced halfway through its fade
    // doesn't flash to full strength.
    effect->setOpacity(m_transition->effect()->opacity());
    ghost->stackUnder(this);
    QPointer<QLabel> guard(ghost);
    // Ghosts delete themselves after leaving, so emptied pointers are dropped whenever a new one
    // is added.
    m_leaving.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    m_leaving.append(ghost);
    transition->leave([guard] {
        if (guard) guard->deleteLater();
    });
}

// In a parent 800 wide, a capsule 200 wide gets x = (800 - 200) / 2 = 300. With a visible bar
// whose bottom edge is at 48, top becomes 12 + 48 = 60.
QRect ToastView::place() const {
    if (!parentWidget()) return geometry();
    int top = topMargin;
    if (m_topBar && m_topBar->isVisible())
        top += m_topBar->mapTo(parentWidget(), QPoint(0, m_topBar->height())).y();
    const QSize s = sizeHint();
    return QRect((parentWidget()->width() - s.width()) / 2, top, s.width(), s.height());
}

void ToastView::reposition() {
    // While coming in, the new place becomes the end of the way in.
    if (m_transition->isShown()) m_transition->enter(place());
}

bool ToastView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == parentWidget() && event->type() == QEvent::Resize) ||
        (watched == m_topBar && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                 event->type() == QEvent::Show || event->type() == QEvent::Hide)))
        reposition();
    // The event is passed on after repositioning, so the parent and the bar still handle it
    // themselves.
    return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent*) {
    paintFloatingPanel(this, -1, 0.95);
}
