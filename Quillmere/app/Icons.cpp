/*
 * Turns the symbol names used in the interface into icons of the desktop's theme. A symbol goes
 * through one fixed table to a freedesktop name, then to the theme, with a substitute where one is
 * listed, and can end as a pixmap painted in a single colour. A symbol outside the table gives an
 * empty name, which travels on as a null icon and a null pixmap rather than as an error. The
 * application's own icon skips the table and falls back to a bundled picture.
 */
#include "app/Icons.h"

#include <QHash>
#include <QPainter>

// The match is exact, with no step from a variant to its base name: "lock.fill" is found, while
// "lock" is not and gives an empty string. Each variant therefore needs a row of its own, as
// "xmark" and "xmark.circle.fill" have, although both lead to the same icon.
QString freedesktopIconName(const QString& symbol) {
    // Built on the first call and only read afterwards. Several symbols may share an icon name, so
    // the table can't be reversed to get a symbol back. Keys have to be unique, because a later
    // row with the same key would replace the earlier one.
    static const QHash<QString, QString> names{
        {QStringLiteral("lock.fill"), QStringLiteral("system-lock-screen-symbolic")},
        {QStringLiteral("arrow.uturn.down.circle"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("translate"), QStringLiteral("preferences-desktop-locale-symbolic")},
        {QStringLiteral("camera.viewfinder"), QStringLiteral("camera-photo-symbolic")},
        {QStringLiteral("scissors"), QStringLiteral("edit-cut-symbolic")},
        {QStringLiteral("photo.badge.exclamationmark"), QStringLiteral("image-missing-symbolic")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-horizontal-symbolic")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-show-right-symbolic")},
        {QStringLiteral("books.vertical"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous-symbolic")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("doc.richtext"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("doc"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("play.rectangle"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic")},
        {QStringLiteral("link"), QStringLiteral("insert-link-symbolic")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("list.bullet.indent"), QStringLiteral("view-list-ordered-symbolic")},
        {QStringLiteral("zoom.in"), QStringLiteral("zoom-in-symbolic")},
        {QStringLiteral("zoom.out"), QStringLiteral("zoom-out-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("target"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("moon.fill"), QStringLiteral("weather-clear-night-symbolic")},
        {QStringLiteral("note.text"), QStringLiteral("accessories-text-editor-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("lightbulb"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("text.quote"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("highlighter"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("tray"), QStringLiteral("mail-inbox-symbolic")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("safari"), QStringLiteral("web-browser-symbolic")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("network-wireless-offline-symbolic")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("chevron.backward"), QStringLiteral("go-previous-symbolic")},
        {QStringLiteral("sidebar.trailing"), QStringLiteral("sidebar-show-right-symbolic")},
        {QStringLiteral("scope"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("gobackward.5"), QStringLiteral("media-seek-backward-symbolic")},
        {QStringLiteral("goforward.5"), QStringLiteral("media-seek-forward-symbolic")},
        {QStringLiteral("captions.bubble"), QStringLiteral("media-view-subtitles-symbolic")},
        {QStringLiteral("captions.bubble.fill"), QStringLiteral("media-view-subtitles-symbolic")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted-symbolic")},
        {QStringLiteral("repeat"), QStringLiteral("media-playlist-repeat-symbolic")},
        {QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("bookmark"), QStringLiteral("user-bookmarks-symbolic")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("eye"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo-symbolic")},
        {QStringLiteral("shield.lefthalf.filled"), QStringLiteral("security-medium-symbolic")},
        {QStringLiteral("parkingsign.circle"), QStringLiteral("user-bookmarks-symbolic")},
        {QStringLiteral("shield"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("minus"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("book"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("checkmark.circle.badge.xmark"), QStringLiteral("edit-clear-all-symbolic")},
        {QStringLiteral("timer"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("power-profile-performance-symbolic")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("emblem-ok-symbolic")},
    };
    // value() returns an empty string for a missing key and adds nothing to the table; symbolIcon
    // relies on that empty result.
    return names.value(symbol);
}

// "tray", for example, becomes mail-inbox-symbolic, and where the theme lacks that,
// folder-documents-symbolic. If the theme has neither, the icon has nothing to draw.
QIcon symbolIcon(const QString& symbol) {
    const QString name = freedesktopIconName(symbol);
    if (name.isEmpty()) return QIcon();
    // Names that not every theme has (Adwaita among them), with the nearest one it has.
    static const QHash<QString, QString> alternates{
        {QStringLiteral("mail-inbox-symbolic"), QStringLiteral("folder-documents-symbolic")}};
    // Looked up by freedesktop name, not by symbol, so one row here covers any symbol that maps to
    // that name.
    const QString alternate = alternates.value(name);
    // The alternate is itself looked up in the theme and serves only as the fallback: it is
    // returned when the theme has no icon of the first name.
    return alternate.isEmpty() ? QIcon::fromTheme(name) : QIcon::fromTheme(name, QIcon::fromTheme(alternate));
}

// The icon supplies only the shape, through its alpha, and the colour comes from the caller. size
// is an upper bound rather than a promise, since QIcon may hand back a smaller pixmap than was
// asked for.
QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color) {
    QPixmap pixmap = symbolIcon(symbol).pixmap(size, size);
    // An unknown symbol, or one the theme can't draw, ends here, as QPainter can't paint on a null
    // pixmap. Callers get the null pixmap and have to allow for it.
    if (pixmap.isNull()) return pixmap;
    QPainter painter(&pixmap);
    // SourceIn scales the fill by the alpha already in the pixmap: an opaque pixel takes the full
    // colour, an edge pixel at half alpha takes it at half strength, and a transparent one stays
    // transparent. Under the default mode the fill would cover the shape with a solid rectangle.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// The theme's icon comes first, so a desktop theme can supply its own. The SVG in the
// application's resources is used when the theme has none, for example when the program runs
// without its icon being installed.
QIcon appIcon() {
    return QIcon::fromTheme(QStringLiteral("quillmere"), QIcon(QStringLiteral(":/quillmere.svg")));
}
