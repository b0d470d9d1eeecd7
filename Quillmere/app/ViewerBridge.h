#pragma once

#include "model/Anchor.h"
#include "model/Enums.h"

#include <QImage>
#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

class Highlight;

// The one road between the open viewer and the rest of the app. The viewer publishes its selection and
// playback state and installs the slots; everyone else reads the state and calls the slots. Viewers
// install closures that hold their own objects through QPointer, so a departed viewer leaves no work.
class ViewerBridge : public QObject {
    Q_OBJECT
public:
    using ImageCompletion = std::function<void(std::optional<QImage>)>;

    explicit ViewerBridge(QObject* parent = nullptr);

    QString selectedText() const { return m_selectedText; }
    void setSelectedText(const QString& text);
    bool canHighlight() const { return m_canHighlight; }
    void setCanHighlight(bool value);
    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool value);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double value);
    double duration() const { return m_duration; }
    void setDuration(double value);
    bool isSnipping() const { return m_isSnipping; }
    void setIsSnipping(bool value);

    // selectedText trimmed is not empty.
    bool hasSelection() const { return !m_selectedText.trimmed().isEmpty(); }

    // Slots filled by the viewer; each default does nothing (captureRegion completes with none at once).
    std::function<std::optional<Anchor>()> currentAnchor;
    std::function<void(const Anchor&)> jump;
    std::function<void(Highlight*)> jumpToHighlight;
    std::function<void(HighlightCategory)> addHighlight;
    std::function<void(Highlight*)> removeHighlight;
    // rect: points of the viewer area, origin top-left; the completion runs exactly once, on the main thread.
    std::function<void(const QRectF&, ImageCompletion)> captureRegion;
    // Present only for a video.
    std::optional<std::function<void(ImageCompletion)>> captureFrame;
    std::function<void()> pause;
    std::function<void()> play;

Q_SIGNALS:
    void selectedTextChanged();
    void canHighlightChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void isSnippingChanged();

private:
    QString m_selectedText;
    bool m_canHighlight = false;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isSnipping = false;
};
