#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class FloatingPanelEffect;
class QVariantAnimation;
class QWidget;

// Brings a floating panel in and out of its parent: sliding from beyond one edge of the parent combined
// with a fade, on a damped spring. The panel gets a FloatingPanelEffect (shadow and opacity) of its own.
class PanelTransition : public QObject {
    Q_OBJECT
public:
    enum class Edge { Top, Bottom };
    struct Spring {
        double response; // seconds
        double damping;  // fraction of critical damping
    };
    // The floating panels' spring, and the toast's.
    static constexpr Spring panelSpring{0.2, 0.85};
    static constexpr Spring toastSpring{0.25, 0.85};

    PanelTransition(QWidget* panel, Edge edge, Spring spring, FloatingPanelEffect* effect);

    // Shows the panel at place: entering from the edge when it was hidden or leaving, else following the
    // new place at once.
    void enter(const QRect& place);
    // Shows the panel at place with no transition.
    void place(const QRect& place);
    // Hides the panel at once, with no transition.
    void hideNow();
    // Leaves towards the edge, then hides the panel and runs done (not when enter() comes first).
    void leave(std::function<void()> done = {});
    // Shown or entering; false once leave() was called.
    bool isShown() const { return m_shown; }
    bool isAnimating() const;
    FloatingPanelEffect* effect() const { return m_effect; }

    // How far the spring has come after t seconds, 0 at the start and 1 at rest (it overshoots a little).
    static double springProgress(Spring spring, double t);
    // Milliseconds until the spring is within a thousandth of rest.
    static int settleMs(Spring spring);
    // Tests run transitions faster, or at once with 0; a negative value restores the real springs.
    static void setDurationForTesting(int ms);

private:
    QRect outside(const QRect& place) const;
    void run(const QRect& to, double toOpacity);
    void step(double t);

    QPointer<QWidget> m_panel;
    Edge m_edge;
    Spring m_spring;
    FloatingPanelEffect* m_effect;
    QVariantAnimation* m_animation;
    bool m_shown = false;
    QRect m_from, m_to;
    double m_fromOpacity = 0, m_toOpacity = 0;
    double m_timeScale = 1;
    std::function<void()> m_done;
};
