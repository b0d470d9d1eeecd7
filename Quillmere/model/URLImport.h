#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class ModelContext;
class Resource;

// The placeholder title of a video whose real title has not arrived.
inline const QString youtubePlaceholderTitle = QStringLiteral("YouTube video");

// The video id of a link to the video service, or none.
std::optional<QString> youtubeVideoID(const QUrl& url);
// Turns a typed or pasted address into a new video or web resource inserted into context; none when
// the text is refused (no usable http or https address).
Resource* makeResource(const QString& text, ModelContext* context);
// The host of an absolute address as it stands in the text (letter case and escapes kept, no user
// information or port); empty when the text has no authority.
QString hostAsWritten(const QString& address);
// Asks the service for the video's title and puts it in place of the placeholder when it arrives (a
// title the learner changed meanwhile, or a deleted resource, is left alone). Returns at once.
void fetchVideoTitle(Resource* resource);

// Limits of the title request; tests may shorten the timeout.
struct TitleRequestLimits {
    int timeoutMs = 15000;
    qint64 maxBytes = 256 * 1024;
};
TitleRequestLimits& titleRequestLimits();
