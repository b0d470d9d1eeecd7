/*
 * Holds the open viewer's published state and gives each plain slot a harmless default. Callers
 * can thus invoke these slots with no viewer installed, where an empty std::function would throw.
 * Setters emit only when assignIfChanged() reports a change.
 */
#include "app/ViewerBridge.h"

#include "app/Observable.h"
#include "model/Text.h"

ViewerBridge::ViewerBridge(QObject* parent) : QObject(parent) {
    currentAnchor = [] { return std::optional<Anchor>(); };
    jump = [](const Anchor&) {};
    jumpToHighlight = [](Highlight*) {};
    addHighlight = [](HighlightCategory) {};
    removeHighlight = [](Highlight*) {};
    // Completes at once, so a caller waiting for the image is not left hanging.
    captureRegion = [](const QRectF&, ImageCompletion done) { done(std::nullopt); };
    pause = [] {};
    play = [] {};
}

void ViewerBridge::setSelectedText(const QString& text) {
    // The cleaned text is what gets compared and stored.
    if (assignIfChanged(m_selectedText, validUtf16(text))) Q_EMIT selectedTextChanged();
}
void ViewerBridge::setCanHighlight(bool value) {
    if (assignIfChanged(m_canHighlight, value)) Q_EMIT canHighlightChanged();
}
void ViewerBridge::setIsPlaying(bool value) {
    if (assignIfChanged(m_isPlaying, value)) Q_EMIT isPlayingChanged();
}
void ViewerBridge::setCurrentTime(double value) {
    if (assignIfChanged(m_currentTime, value)) Q_EMIT currentTimeChanged();
}
void ViewerBridge::setDuration(double value) {
    if (assignIfChanged(m_duration, value)) Q_EMIT durationChanged();
}
void ViewerBridge::setIsSnipping(bool value) {
    if (assignIfChanged(m_isSnipping, value)) Q_EMIT isSnippingChanged();
}
