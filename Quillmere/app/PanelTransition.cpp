/*
 * Slides and fades a widget between its place and a spot beyond its parent's edge by evaluating a
 * spring formula on each animation tick. enter() and leave() record the start and hand the target
 * to run(), which sets the duration and starts the animation; step() then applies each moment, a
 * negative time meaning the end state. m_shown holds the wanted direction, not visibility, so it
 * tells step() at the end whether to hide the panel and call back.
 */
#include "app/PanelTransition.h"

#include "app/FloatingPanelEffect.h"

#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {
int durationOverride = -1;

int lerp(int a, int b, double x) {
    return int(std::lround(a + (b - a) * x));
}
} // namespace

// Closed-form response of a damped oscillator, so no state is kept between ticks. Damping of 1 or
// more takes the critically damped formula, because the square root below would be zero or
// undefined there.
double PanelTransition::springProgress(Spring spring, double t) {
    if (t <= 0) return 0;
    const double omega = 2 * M_PI / spring.response;
    const double zeta = spring.damping;
    if (zeta >= 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(omegaD * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(omegaD * t));
}

// The distance from rest shrinks as exp(-decay * t) and reaches 1/1000 at ln(1000) / decay: for
// response 0.2 and damping 0.85 that is 6.908 / 26.70 s, rounded up to 259 ms.
int PanelTransition::settleMs(Spring spring) {
    const double decay = 2 * M_PI / spring.response * std::min(1.0, spring.damping);
    return int(std::ceil(std::log(1000.0) / decay * 1000));
}

void PanelTransition::setDurationForTesting(int ms) {
    durationOverride = ms;
}

PanelTransition::PanelTransition(QWidget* panel, Edge edge, Spring spring, FloatingPanelEffect* effect)
    : QObject(panel), m_panel(panel), m_edge(edge), m_spring(spring), m_effect(effect) {
    panel->setGraphicsEffect(effect);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { step(value.toDouble() * m_animation->duration() / 1000.0); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { step(-1); });
}

bool PanelTransition::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

QRect PanelTransition::outside(const QRect& place) const {
    const QWidget* parent = m_panel ? m_panel->parentWidget() : nullptr;
    QRect r = place;
    if (m_edge == Edge::Top)
        r.moveBottom(-1);
    else
        r.moveTop(parent ? parent->height() : place.bottom() + 1);
    return r;
}

void PanelTransition::enter(const QRect& place) {
    if (!m_panel) return;
    // Coming back cancels a pending leave, so its callback is dropped without running.
    m_done = {};
    if (m_shown) {
        // Already in or coming in: a new place is taken at once, or becomes the end of the way in.
        if (isAnimating()) {
            // Later ticks read the new m_to, so the running slide heads for it without restarting
            // the spring.
            m_to = place;
            m_panel->resize(place.size());
        } else {
            m_panel->setGeometry(place);
        }
        return;
    }
    m_shown = true;
    // A panel still on its way out turns round from where it is; only a hidden one starts beyond
    // the edge.
    const QRect from = m_panel->isHidden() ? outside(place) : m_panel->geometry();
    if (m_panel->isHidden()) {
        m_effect->setOpacity(0);
        m_panel->setGeometry(from);
        m_panel->show();
    }
    m_from = from;
    run(place, 1);
}

void PanelTransition::place(const QRect& place) {
    if (!m_panel) return;
    m_animation->stop();
    m_done = {};
    m_shown = true;
    m_effect->setOpacity(1);
    m_panel->setGeometry(place);
    m_panel->show();
}

void PanelTransition::hideNow() {
    m_animation->stop();
    m_shown = false;
    m_done = {};
    if (m_panel) m_panel->hide();
}

void PanelTransition::leave(std::function<void()> done) {
    if (!m_panel) return;
    if (!m_shown) {
        // Already leaving, or never shown.
        if (m_panel->isHidden()) {
            if (done) done();
        } else if (done) {
            // The newest callback replaces the waiting one, while a repeated leave() without a
            // callback keeps it.
            m_done = std::move(done);
        }
        return;
    }
    m_shown = false;
    m_done = std::move(done);
    if (m_panel->isHidden()) {
        step(-1);
        return;
    }
    m_from = m_panel->geometry();
    run(outside(m_from), 0);
}

void PanelTransition::run(const QRect& to, double toOpacity) {
    m_to = to;
    m_fromOpacity = m_effect->opacity();
    m_toOpacity = toOpacity;
    m_animation->stop();
    const int duration = durationOverride >= 0 ? durationOverride : settleMs(m_spring);
    if (duration == 0) {
        step(-1);
        return;
    }
    // A shortened or lengthened test run keeps the shape of the spring.
    m_timeScale = settleMs(m_spring) / double(duration);
    m_animation->setDuration(duration);
    m_animation->start();
}

// t in seconds along the spring; a negative t is the end.
void PanelTransition::step(double t) {
    if (!m_panel) return;
    if (t < 0) {
        m_panel->setGeometry(m_to);
        m_effect->setOpacity(m_toOpacity);
        if (!m_shown) {
            m_panel->hide();
            // m_done is emptied before the call, so a callback that starts another leave() keeps
            // the new one it stores.
            if (auto done = std::exchange(m_done, {})) done();
        }
        return;
    }
    // With a 259 ms spring and a 100 ms override the scale is 2.59, so 50 ms into the run reads
    // the spring at 129.5 ms.
    const double x = springProgress(m_spring, t * m_timeScale);
    m_panel->setGeometry(
        QRect(QPoint(lerp(m_from.x(), m_to.x(), x), lerp(m_from.y(), m_to.y(), x)), m_to.size()));
    m_effect->setOpacity(m_fromOpacity + (m_toOpacity - m_fromOpacity) * x);
}
