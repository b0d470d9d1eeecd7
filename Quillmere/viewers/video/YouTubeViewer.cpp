/*
 * Builds the video screen, a black player area above a control bar, and keeps it in step with a
 * YouTubeController and a ViewerBridge. Clicks, keys and menu items go out as commands to the
 * controller. Its signals come back to refresh(), which redraws everything from current state,
 * while the bridge supplies the playing flag, position and duration. The controller exists only
 * between startController() and releaseController(), so each use of it is guarded against null.
 * While the user scrubs, m_scrubTime overrides the bridge's position until release.
 */
#include "viewers/video/YouTubeViewer.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "app/Shortcuts.h"
#include "app/ViewerBridge.h"
#include "model/Anchor.h"
#include "model/Models.h"
#include "viewers/LoadFailureLayer.h"
#include "viewers/StudyWebView.h"
#include "viewers/video/YouTubeController.h"

#include <QActionGroup>
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// QSlider works in ints, so times are scaled to milliseconds: 90.5 s becomes position 90500, and
// dividing by the same constant gives the seconds back.
constexpr int kSliderScale = 1000; // slider steps per second
constexpr int kKeyStepSeconds = 5;  // arrow keys, as the skip buttons
constexpr int kPageStepSeconds = 10;

// A click on the scrubber's track puts the thumb there (and starts a drag) instead of paging.
class ScrubberStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Both hints have to change: the left button is added to absolute positioning here and
        // taken away from paging below, whatever the base style answers for either. Other hints go
        // to the base style.
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void paintBlack(QWidget* widget) {
    // A plain child widget does not paint its own background unless this is set, and the black
    // Window colour would have no effect.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
    widget->setPalette(palette);
}

QToolButton* iconButton(const QString& label, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // The text is not drawn in icon-only mode. It is kept equal to the tooltip and the accessible
    // name, and refresh() changes all three together for the play and mute buttons.
    button->setText(label);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setIcon(symbolIcon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

QToolButton* smallBorderedButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont f = button->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    f.setStyleHint(QFont::Monospace);
    button->setFont(f);
    return button;
}

// Digits of one width, so the time texts do not jitter while the video plays.
QFont monospacedDigits(const QFont& font) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system fixed font comes with its own size, so the size of the font it replaces is
    // carried over.
    fixed.setPointSizeF(font.pointSizeF());
    return fixed;
}

} // namespace

// The order matters: the build methods create every widget that refresh() touches, so refresh()
// comes last. No controller exists yet at that point, which makes the first state the loading
// layer with default labels.
YouTubeViewer::YouTubeViewer(Resource* resource, ViewerBridge* bridge, bool compact, QWidget* parent)
    : WebControllerHost(parent), m_resource(resource), m_bridge(bridge), m_compact(compact) {
    setObjectName(QStringLiteral("youtubeViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildPlayerArea(), 1);
    layout->addWidget(buildDivider());
    layout->addWidget(buildBar());
    setViewerArea(m_area, {m_cover});

    if (m_bridge) {
        connect(m_bridge, &ViewerBridge::isPlayingChanged, this, &YouTubeViewer::refresh);
        // Position and duration changes update only the time widgets; a change of the playing flag
        // runs the full refresh() because the play button's icon and labels depend on it.
        connect(m_bridge, &ViewerBridge::currentTimeChanged, this, &YouTubeViewer::refreshTime);
        connect(m_bridge, &ViewerBridge::durationChanged, this, &YouTubeViewer::refreshTime);
    }
    // A sign-in or sign-out takes effect in the player at once.
    connect(&AppState::shared(), &AppState::youtubeSessionChanged, this, [this] {
        // Without a controller there is nothing to reload.
        if (m_controller) m_controller->reload();
    });
    refresh();
}

YouTubeViewer::~YouTubeViewer() {
    // This has to run here and not be left to the base destructor: by then the object is no longer
    // a YouTubeViewer, and a virtual call would not reach this class's releaseController().
    dropController();
}

// The player area: black, the web view once ready, and the layer on top.
QWidget* YouTubeViewer::buildPlayerArea() {
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("playerArea"));
    paintBlack(m_area);
    auto* grid = new QGridLayout(m_area);
    grid->setContentsMargins(0, 0, 0, 0);

    // Loading and failure are pages of one stacked widget, so at most one of them covers the
    // player. refresh() picks the page, or hides the whole stack once the video can be seen.
    m_cover = new QStackedWidget(m_area);
    m_loadingLayer = new QWidget(m_cover);
    m_loadingLayer->setObjectName(QStringLiteral("loadingLayer"));
    paintBlack(m_loadingLayer);
    auto* loading = new QVBoxLayout(m_loadingLayer);
    loading->addStretch();
    auto* spinner = new QProgressBar(m_loadingLayer);
    // An empty range turns the progress bar into a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(180);
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    loading->addStretch();
    m_cover->addWidget(m_loadingLayer);

    auto* failure = new LoadFailureLayer(failureTitle, QColor(170, 170, 170), m_cover, QColor(200, 200, 200));
    paintBlack(failure);
    m_failureLayer = failure;
    m_failureText = failure->textLabel();
    m_tryAgain = failure->tryAgainButton();
    // Connected once for the life of the viewer, so it looks up the current controller at click
    // time instead of capturing one.
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->reload();
    });
    m_cover->addWidget(m_failureLayer);
    grid->addWidget(m_cover, 0, 0);
    return m_area;
}

QWidget* YouTubeViewer::buildDivider() {
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette line = divider->palette();
    // A plain HLine frame is drawn in the WindowText colour, so that role is given the softer Mid
    // colour.
    line.setColor(QPalette::WindowText, line.color(QPalette::Mid));
    divider->setPalette(line);
    return divider;
}

// The control bar, left to right: transport, time (or the advertisement notice), loop, captions and
// mute, speed.
QWidget* YouTubeViewer::buildBar() {
    // The time group and the advertisement spacer both have stretch 1, and refresh() shows exactly
    // one of them. Whichever is visible takes the free width, so the controls after it stay at the
    // right edge. In the same way the loop buttons belong to the wide layout and the loop tag to
    // the compact one.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("playerControlBar"));
    m_bar->setFixedHeight(barHeight);
    m_bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(m_compact ? 8 : 12);
    row->addWidget(buildTransport());
    row->addWidget(buildTimeGroup(), 1);
    row->addWidget(buildAdNotice());
    m_adSpacer = new QWidget(m_bar);
    m_adSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_adSpacer, 1);
    row->addWidget(buildLoopControls());
    m_loopTag = new Tag(QStringLiteral("A–B"), accentColor(), m_bar);
    m_loopTag->setObjectName(QStringLiteral("loopTag"));
    row->addWidget(m_loopTag);
    row->addWidget(buildMediaButtons());
    row->addWidget(buildSpeedButton());
    // refresh() rebuilds the menu only when its state differs from m_menuState, whose defaults
    // (rate 1.0, no A, not compact) already match a new wide viewer. Without this call that viewer
    // would start with an empty menu. It must follow buildSpeedButton(), which creates the menu.
    rebuildSpeedMenu();
    return m_bar;
}

QWidget* YouTubeViewer::buildTransport() {
    auto* transport = new QWidget(m_bar);
    auto* transportRow = new QHBoxLayout(transport);
    transportRow->setContentsMargins(0, 0, 0, 0);
    transportRow->setSpacing(2);
    const QSize large(22, 22);
    m_back = iconButton(QStringLiteral("Back 5 seconds"), QStringLiteral("gobackward.5"), transport);
    m_play = iconButton(QStringLiteral("Play"), QStringLiteral("play.fill"), transport);
    m_forward = iconButton(QStringLiteral("Forward 5 seconds"), QStringLiteral("goforward.5"), transport);
    for (QToolButton* b : {m_back, m_play, m_forward})
        b->setIconSize(large);
    m_play->setFixedWidth(30);
    transportRow->addWidget(m_back);
    transportRow->addWidget(m_play);
    transportRow->addWidget(m_forward);
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->skip(-5);
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->skip(5);
    });
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->togglePlay();
    });
    // Shortcuts go through the button's own click, so keyboard and mouse share one path. The
    // enabled and visible test makes the keys follow the bar's state: during an advertisement
    // refresh() disables back and forward, and their shortcuts then do nothing.
    auto shortcut = [this](const QKeySequence& keys, QToolButton* button) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) button->click();
        });
    };
    shortcut(Shortcuts::videoBack, m_back);
    shortcut(Shortcuts::videoPlayPause, m_play);
    shortcut(Shortcuts::videoForward, m_forward);
    return transport;
}

QWidget* YouTubeViewer::buildTimeGroup() {
    m_timeGroup = new QWidget(m_bar);
    auto* timeRow = new QHBoxLayout(m_timeGroup);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(m_compact ? 8 : 12);
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_elapsed = plainLabel(QStringLiteral("0:00"), m_timeGroup);
    m_duration = plainLabel(QStringLiteral("0:00"), m_timeGroup);
    for (QLabel* label : {m_elapsed, m_duration}) {
        QFont f = monospacedDigits(label->font());
        f.setPointSizeF(f.pointSizeF() * 0.95);
        label->setFont(f);
        label->setPalette(secondary);
    }
    m_scrubber = new QSlider(Qt::Horizontal, m_timeGroup);
    m_scrubber->setObjectName(QStringLiteral("scrubber"));
    m_scrubber->setMinimumWidth(60);
    m_scrubber->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scrubber->setAccessibleName(QStringLiteral("Playback position"));
    // The proxy is built from the style's name, which gives it a base style of its own; handing it
    // the application's style object would make the proxy take ownership of that. setStyle() does
    // not take ownership either, so the scrubber is made the proxy's parent and deletes it.
    auto* scrubberStyle = new ScrubberStyle(QApplication::style()->name());
    scrubberStyle->setParent(m_scrubber);
    m_scrubber->setStyle(scrubberStyle);
    // Steps are in slider units: an arrow key moves 5 × 1000 = 5000, which is 5 seconds.
    m_scrubber->setSingleStep(kKeyStepSeconds * kSliderScale);
    m_scrubber->setPageStep(kPageStepSeconds * kSliderScale);
    timeRow->addWidget(m_elapsed);
    timeRow->addWidget(m_scrubber, 1);
    timeRow->addWidget(m_duration);
    // Dragging only previews: the elapsed label follows the thumb through m_scrubTime, and the
    // controller gets no seek until sliderReleased. Position 90500 previews 90.5 s.
    connect(m_scrubber, &QSlider::sliderMoved, this, [this](int value) {
        m_scrubTime = double(value) / kSliderScale;
        refreshTime();
    });
    // Keys, the wheel and the ends seek at once; a press on the track puts the thumb there and, like a
    // drag, seeks when it is released.
    connect(m_scrubber, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderNoAction || m_scrubber->isSliderDown()) return;
        if (action == QAbstractSlider::SliderMove) {
            m_scrubTime = double(m_scrubber->sliderPosition()) / kSliderScale;
            refreshTime();
            return;
        }
        // While actionTriggered is being delivered, sliderPosition() already holds the new
        // position but value() is still the old one. With the thumb at 90000, an arrow key to the
        // right reads 95000 here and seeks to 95.0 s.
        if (m_controller) m_controller->seek(double(m_scrubber->sliderPosition()) / kSliderScale);
        refreshTime();
    });
    connect(m_scrubber, &QSlider::sliderReleased, this, [this] {
        // Pressing and releasing the thumb without moving it leaves no scrub time, so playback is
        // not disturbed by a seek to where it already is.
        if (!m_scrubTime) return;
        const double target = *m_scrubTime;
        // Cleared before the seek, so that any refresh from here on shows the bridge's time again
        // and not the finished drag.
        m_scrubTime.reset();
        if (m_controller) m_controller->seek(target);
        refreshTime();
    });
    return m_timeGroup;
}

// Shown in place of the time during an advertisement; offers the video site's sign-in.
QWidget* YouTubeViewer::buildAdNotice() {
    m_adButton = new QPushButton(m_bar);
    m_adButton->setObjectName(QStringLiteral("adButton"));
    m_adButton->setFlat(true);
    m_adButton->setToolTip(QStringLiteral("Sign in to your YouTube account to use Premium"));
    m_adButton->setAccessibleName(adNotice);
    auto* adLayout = new QHBoxLayout(m_adButton);
    adLayout->setContentsMargins(0, 0, 0, 0);
    auto* adTag = new Tag(adNotice, QColor(255, 149, 0), m_adButton);
    // The tag covers the button, so it must let mouse events through for the button to receive the
    // click.
    adTag->setAttribute(Qt::WA_TransparentForMouseEvents);
    adLayout->addWidget(adTag);
    // A push button computes its size hint from its own text and icon, not from a layout inside
    // it. With no text it could shrink below the tag.
    m_adButton->setMinimumSize(adTag->sizeHint());
    // The button only sets a flag in the shared AppState and opens no dialog itself.
    connect(m_adButton, &QPushButton::clicked, this, [] { AppState::shared().setShowYouTubeSignIn(true); });
    return m_adButton;
}

QWidget* YouTubeViewer::buildLoopControls() {
    m_loopControls = new QWidget(m_bar);
    m_loopControls->setObjectName(QStringLiteral("loopControls"));
    auto* loopRow = new QHBoxLayout(m_loopControls);
    loopRow->setContentsMargins(0, 0, 0, 0);
    loopRow->setSpacing(6);
    m_repeatIcon = new QLabel(m_loopControls);
    loopRow->addWidget(m_repeatIcon);
    m_loopAButton = smallBorderedButton(m_loopControls);
    m_loopAButton->setObjectName(QStringLiteral("loopA"));
    m_loopAButton->setToolTip(QStringLiteral("Set loop start (A) at the current time"));
    m_loopBButton = smallBorderedButton(m_loopControls);
    m_loopBButton->setObjectName(QStringLiteral("loopB"));
    m_loopBButton->setToolTip(QStringLiteral("Set loop end (B) and start repeating A–B"));
    m_clearLoop =
        iconButton(QStringLiteral("Clear loop"), QStringLiteral("xmark.circle.fill"), m_loopControls);
    loopRow->addWidget(m_loopAButton);
    loopRow->addWidget(m_loopBButton);
    loopRow->addWidget(m_clearLoop);
    // The three buttons change nothing in the bar themselves. The controller announces
    // loopChanged, and refresh() then updates the texts, the enabled states and the visibility.
    connect(m_loopAButton, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->setLoopStart();
    });
    connect(m_loopBButton, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->setLoopEnd();
    });
    connect(m_clearLoop, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->clearLoop();
    });
    return m_loopControls;
}

// Captions and mute.
QWidget* YouTubeViewer::buildMediaButtons() {
    auto* media = new QWidget(m_bar);
    auto* mediaRow = new QHBoxLayout(media);
    mediaRow->setContentsMargins(0, 0, 0, 0);
    mediaRow->setSpacing(4);
    m_captions = iconButton(QStringLiteral("Captions"), QStringLiteral("captions.bubble"), media);
    m_mute = iconButton(QStringLiteral("Mute"), QStringLiteral("speaker.wave.2.fill"), media);
    m_mute->setFixedWidth(24);
    mediaRow->addWidget(m_captions);
    mediaRow->addWidget(m_mute);
    connect(m_captions, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->toggleCaptions();
    });
    connect(m_mute, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->toggleMute();
    });
    return media;
}

QWidget* YouTubeViewer::buildSpeedButton() {
    m_speed = new QToolButton(m_bar);
    m_speed->setObjectName(QStringLiteral("speedButton"));
    m_speed->setAutoRaise(true);
    // The button has no action of its own, so a press opens the menu at once.
    m_speed->setPopupMode(QToolButton::InstantPopup);
    m_speed->setToolTip(QStringLiteral("Playback speed"));
    m_speed->setFont(monospacedDigits(m_speed->font()));
    m_speedMenu = new QMenu(m_speed);
    m_speed->setMenu(m_speedMenu);
    return m_speed;
}

void YouTubeViewer::rebuildSpeedMenu() {
    // Clearing deletes the actions the menu owns, together with their connections, so repeated
    // rebuilds do not run a command twice.
    m_speedMenu->clear();
    m_speedMenu->addSection(QStringLiteral("Speed"));
    auto* group = new QActionGroup(m_speedMenu);
    group->setExclusive(true);
    const double current = m_controller ? m_controller->rate() : 1.0;
    for (double rate : speedTable) {
        QAction* action = m_speedMenu->addAction(rate == 1.0 ? QStringLiteral("Normal") : rateText(rate));
        action->setCheckable(true);
        // Exact comparison works for rates chosen from this menu, since setRate() is given the
        // table value itself and all seven values are exact in binary. A rate outside the table
        // leaves every item unchecked.
        action->setChecked(rate == current);
        action->setData(rate);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, rate] {
            if (m_controller) m_controller->setRate(rate);
        });
    }
    // Compact mode hides the loop buttons, so the menu carries the same three commands. As in the
    // bar, B and Clear need a start point first.
    if (m_compact) {
        m_speedMenu->addSeparator();
        QAction* a = m_speedMenu->addAction(QStringLiteral("Set Loop Start (A)"));
        QAction* b = m_speedMenu->addAction(QStringLiteral("Set Loop End (B)"));
        QAction* clear = m_speedMenu->addAction(QStringLiteral("Clear Loop"));
        const bool hasA = m_controller && m_controller->loopA();
        b->setEnabled(hasA);
        clear->setEnabled(hasA);
        connect(a, &QAction::triggered, this, [this] {
            if (m_controller) m_controller->setLoopStart();
        });
        connect(b, &QAction::triggered, this, [this] {
            if (m_controller) m_controller->setLoopEnd();
        });
        connect(clear, &QAction::triggered, this, [this] {
            if (m_controller) m_controller->clearLoop();
        });
    }
}

QString YouTubeViewer::rateText(double rate) {
    // The shortest form drops trailing zeros, and the locale picks the decimal sign: 0.75 gives
    // "0.75×", or "0,75×" where a comma is used.
    return QLocale().toString(rate, 'g', QLocale::FloatingPointShortest) + QStringLiteral("×");
}

void YouTubeViewer::setCompact(bool compact) {
    if (m_compact == compact) return;
    m_compact = compact;
    // The casts rely on buildBar() and buildTimeGroup() having installed QHBoxLayouts. The two
    // spacings must match the ones chosen there. refresh() then swaps loop buttons and tag, and
    // rebuilds the menu because compact is part of MenuState.
    static_cast<QHBoxLayout*>(m_bar->layout())->setSpacing(compact ? 8 : 12);
    static_cast<QHBoxLayout*>(m_timeGroup->layout())->setSpacing(compact ? 8 : 12);
    refresh();
}

QWidget* YouTubeViewer::shownLayer() const {
    // isVisible() is also false while a parent is hidden, so the result is null whenever the
    // viewer itself is not on screen.
    return m_cover->isVisible() ? m_cover->currentWidget() : nullptr;
}

StudyWebView* YouTubeViewer::startController() {
    m_controller = new YouTubeController(this);
    // The loop needs all these signals to have the same member function type. They are connected
    // before load(), so state changes made during loading already reach refresh(), and
    // controllerCreated is emitted in between so that listeners can adjust the controller first.
    for (auto signal :
         {&YouTubeController::rateChanged, &YouTubeController::loopChanged, &YouTubeController::isAdChanged,
          &YouTubeController::isLoadingChanged, &YouTubeController::failureChanged,
          &YouTubeController::captionsChanged, &YouTubeController::isMutedChanged})
        connect(m_controller, signal, this, &YouTubeViewer::refresh);
    Q_EMIT controllerCreated(m_controller);
    m_controller->load(m_resource, m_bridge);
    return m_controller->webView();
}

QObject* YouTubeViewer::releaseController() {
    YouTubeController* controller = m_controller;
    // The member is cleared before teardown(), so a signal emitted during teardown makes refresh()
    // see no controller instead of one half taken down. The object is not deleted here but handed
    // to the caller, and the result is null if none was running.
    m_controller = nullptr;
    if (controller) controller->teardown();
    return controller;
}

// Derives the whole bar and cover from the controller and the bridge, so it can run after any
// change and in any order. A null controller counts as loading, with rate 1.0, no loop, no
// captions and no mute. Failure is tested before loading, so an error shows even if the controller
// still reports that it is loading.
void YouTubeViewer::refresh() {
    const YouTubeController* c = m_controller;
    const std::optional<QString> failure = c ? c->failure() : std::nullopt;
    if (failure) {
        m_failureText->setText(*failure);
        // A resource without a video id has nothing to load again.
        m_tryAgain->setVisible(c->canReload());
        m_cover->setCurrentWidget(m_failureLayer);
        m_cover->show();
        // The web view shares the player area, so the cover has to be put on top of its siblings
        // each time it is shown.
        m_cover->raise();
    } else if (!c || c->isLoading()) {
        m_cover->setCurrentWidget(m_loadingLayer);
        m_cover->show();
        m_cover->raise();
    } else {
        m_cover->hide();
    }

    const bool ad = c && c->isAd();
    const bool playing = m_bridge && m_bridge->isPlaying();
    // Only skipping is blocked during an advertisement; play and pause stay available.
    m_back->setEnabled(!ad);
    m_forward->setEnabled(!ad);
    const QString playLabel = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_play->setText(playLabel);
    m_play->setToolTip(playLabel);
    m_play->setAccessibleName(playLabel);
    m_play->setIcon(symbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill")));
    m_timeGroup->setVisible(!ad);
    m_adButton->setVisible(ad);
    m_adSpacer->setVisible(ad);

    const auto a = c ? c->loopA() : std::nullopt;
    const auto b = c ? c->loopB() : std::nullopt;
    m_loopControls->setVisible(!m_compact);
    // The tag appears only once B is set, because A alone does not repeat anything yet. Its
    // tooltip is filled in regardless, with 0 standing for a missing end.
    m_loopTag->setVisible(m_compact && b);
    m_loopTag->setToolTip(QStringLiteral("Looping ") + formatTimestamp(a.value_or(0)) +
                          QStringLiteral(" – ") + formatTimestamp(b.value_or(0)));
    m_loopAButton->setText(a ? QStringLiteral("A ") + formatTimestamp(*a) : QStringLiteral("A"));
    m_loopBButton->setText(b ? QStringLiteral("B ") + formatTimestamp(*b) : QStringLiteral("B"));
    m_loopBButton->setEnabled(a.has_value());
    m_clearLoop->setVisible(a.has_value());
    m_repeatIcon->setPixmap(symbolIcon(QStringLiteral("repeat")).pixmap(14, 14));
    for (QToolButton* button : {m_loopAButton, m_loopBButton}) {
        QPalette p = button->palette();
        // The accent colour marks a running loop, so both buttons change together when B is set or
        // cleared, and A alone keeps the normal text colour.
        p.setColor(QPalette::ButtonText, b ? accentColor() : palette().color(QPalette::ButtonText));
        button->setPalette(p);
    }
    m_repeatIcon->setEnabled(b.has_value());

    const bool captionsOn = c && c->captionsOn();
    m_captions->setIcon(
        symbolIcon(captionsOn ? QStringLiteral("captions.bubble.fill") : QStringLiteral("captions.bubble")));
    m_captions->setEnabled(c && c->captionsAvailable());
    // setChecked() has no effect on a button that is not checkable, so this comes first. The
    // checked state is then taken from the controller, overriding what the click toggled.
    m_captions->setCheckable(true);
    m_captions->setChecked(captionsOn);
    const bool mutedNow = c && c->isMuted();
    const QString muteLabel = mutedNow ? QStringLiteral("Unmute") : QStringLiteral("Mute");
    m_mute->setText(muteLabel);
    m_mute->setToolTip(muteLabel);
    m_mute->setAccessibleName(muteLabel);
    m_mute->setIcon(
        symbolIcon(mutedNow ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill")));

    m_speed->setText(rateText(c ? c->rate() : 1.0));
    // Rebuilt only when its content changes, so an open menu stays open while the video plays.
    const MenuState menu{c ? c->rate() : 1.0, a.has_value(), m_compact};
    if (menu != m_menuState) {
        m_menuState = menu;
        rebuildSpeedMenu();
    }
    refreshTime();
}

// Runs on each position change, so it touches only the labels and the scrubber. Without a bridge
// both times are 0.
void YouTubeViewer::refreshTime() {
    const double current = m_bridge ? m_bridge->currentTime() : 0;
    const double duration = m_bridge ? m_bridge->duration() : 0;
    m_elapsed->setText(formatTimestamp(m_scrubTime ? *m_scrubTime : current));
    m_duration->setText(formatTimestamp(duration));
    // The range is kept at least one second long, so a duration that is zero, NaN or infinite
    // gives 0 to 1000 instead of an empty or overflowing range. A 212.4 s video gives 0 to 212400.
    const double top = std::max(std::isfinite(duration) ? duration : 0.0, 1.0);
    m_scrubber->setRange(0, int(std::lround(top * kSliderScale)));
    m_scrubber->setEnabled(duration > 0);
    // While the thumb is held its position belongs to the user; setting it from the playback time
    // would pull it away mid-drag.
    if (!m_scrubber->isSliderDown()) {
        const double shown = m_scrubTime ? *m_scrubTime : (std::isfinite(current) ? current : 0.0);
        // Keeps this programmatic move from being announced by the slider as if it were a change
        // made by the user.
        const QSignalBlocker block(m_scrubber);
        // The position may run slightly past the duration, so it is clamped first: 213.0 s in a
        // 212.4 s video puts the thumb at 212400.
        m_scrubber->setValue(int(std::lround(std::clamp(shown, 0.0, top) * kSliderScale)));
    }
}
