#pragma once

#include "viewers/WebControllerHost.h"
#include "viewers/video/YouTubeController.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class Resource;
class Tag;
class ViewerBridge;

// The screen the Workspace shows for a video resource: the controller's web view above a 44-point
// control bar (back and forward 5 seconds, play and pause, the scrubber, the A-B loop, captions, mute
// and the playback speed). During an advertisement the time controls give way to a notice that offers
// the video site's sign-in. The controller is loaded when the screen comes on screen and torn down when
// it goes away (WebControllerHost).
class YouTubeViewer : public WebControllerHost {
    Q_OBJECT
    // The host sets it as its own width crosses its compact rule.
    Q_PROPERTY(bool compact READ isCompact WRITE setCompact)
public:
    static constexpr int barHeight = 44;
    static constexpr std::array<double, 7> speedTable{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    static inline const QString failureTitle = QStringLiteral("Couldn’t load this video");
    static inline const QString adNotice = QStringLiteral("Ad · Have Premium? Sign in");

    YouTubeViewer(Resource* resource, ViewerBridge* bridge, bool compact, QWidget* parent = nullptr);
    ~YouTubeViewer() override;

    YouTubeController* controller() const { return m_controller; }
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);

    // "1×", "1.5×" (the locale's number format).
    static QString rateText(double rate);

    // The parts, for tests and for hosts.
    QWidget* controlBar() const { return m_bar; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* forwardButton() const { return m_forward; }
    QSlider* scrubber() const { return m_scrubber; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* durationLabel() const { return m_duration; }
    QPushButton* adButton() const { return m_adButton; }
    QWidget* loopControls() const { return m_loopControls; }
    QToolButton* loopAButton() const { return m_loopAButton; }
    QToolButton* loopBButton() const { return m_loopBButton; }
    QToolButton* clearLoopButton() const { return m_clearLoop; }
    Tag* loopTag() const { return m_loopTag; }
    QToolButton* captionsButton() const { return m_captions; }
    QToolButton* muteButton() const { return m_mute; }
    QToolButton* speedButton() const { return m_speed; }
    QMenu* speedMenu() const { return m_speedMenu; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    // The layer over the player now: the failure, the progress indicator, or null.
    QWidget* shownLayer() const;
    QLabel* failureLabel() const { return m_failureText; }

Q_SIGNALS:
    // A new controller exists and is about to load (tests shorten its delays here).
    void controllerCreated(YouTubeController* controller);

private:
    QWidget* buildPlayerArea();
    QWidget* buildDivider();
    QWidget* buildBar();
    QWidget* buildTransport();
    QWidget* buildTimeGroup();
    QWidget* buildAdNotice();
    QWidget* buildLoopControls();
    QWidget* buildMediaButtons();
    QWidget* buildSpeedButton();
    void rebuildSpeedMenu();

    StudyWebView* startController() override;
    QObject* releaseController() override;
    void refresh() override;
    void refreshTime();

    QPointer<Resource> m_resource;
    QPointer<ViewerBridge> m_bridge;
    QPointer<YouTubeController> m_controller;
    bool m_compact = false;
    std::optional<double> m_scrubTime;
    struct MenuState {
        double rate = 1.0;
        bool hasA = false;
        bool compact = false;
        friend bool operator==(const MenuState&, const MenuState&) = default;
    };
    MenuState m_menuState;

    QWidget* m_area = nullptr;
    QStackedWidget* m_cover = nullptr;
    QWidget* m_loadingLayer = nullptr;
    QWidget* m_failureLayer = nullptr;
    QLabel* m_failureText = nullptr;
    QPushButton* m_tryAgain = nullptr;

    QWidget* m_bar = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_forward = nullptr;
    QWidget* m_timeGroup = nullptr;
    QLabel* m_elapsed = nullptr;
    QSlider* m_scrubber = nullptr;
    QLabel* m_duration = nullptr;
    QPushButton* m_adButton = nullptr;
    QWidget* m_adSpacer = nullptr;
    QWidget* m_loopControls = nullptr;
    QLabel* m_repeatIcon = nullptr;
    QToolButton* m_loopAButton = nullptr;
    QToolButton* m_loopBButton = nullptr;
    QToolButton* m_clearLoop = nullptr;
    Tag* m_loopTag = nullptr;
    QToolButton* m_captions = nullptr;
    QToolButton* m_mute = nullptr;
    QToolButton* m_speed = nullptr;
    QMenu* m_speedMenu = nullptr;
};
