/*
 * Shows one snip as a card: its image, a jump-back button, the recognized text and a menu of
 * actions. The image and the rest update separately: loadImage decodes on a worker thread and
 * imageReady shows the result, while refresh follows changes of the snip record. Construction
 * doesn't start a decode; that takes a call to loadImage, and unloadImage gives the pixmap up
 * again. If setImageLayout has supplied a width, the image height is fixed in advance from the
 * image's size; otherwise the label's minimum height keeps the space until the image arrives.
 */
#include "notes/SnipCard.h"

#include "app/AppState.h"
#include "app/Icons.h"
#include "app/SnipImageReader.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/NotesFormat.h"
#include "model/Store.h"
#include "notes/ConfirmDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

// The file name is copied once, so loading and copying the image don't depend on the snip still
// existing. The snip itself is checked for null wherever it is used later.
SnipCard::SnipCard(Snip* snip, Resource* resource, QWidget* parent)
    : QWidget(parent), m_snip(snip), m_resource(resource), m_fileName(snip ? snip->fileName() : QString()) {
    setObjectName(QStringLiteral("snipCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    m_imageView = new QLabel(this);
    m_imageView->setObjectName(QStringLiteral("snipImage"));
    m_imageView->setMinimumHeight(placeholderHeight);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setTextFormat(Qt::PlainText);
    // The missing-image state: its symbol beside the text, in the secondary style.
    m_missingIcon = new QLabel(this);
    m_missingIcon->setObjectName(QStringLiteral("missingSnipSymbol"));
    const int side = fontMetrics().height();
    m_missingIcon->setPixmap(symbolIcon(QStringLiteral("photo.badge.exclamationmark")).pixmap(side, side));
    m_missingIcon->hide();
    auto* imageRow = new QHBoxLayout;
    imageRow->setSpacing(6);
    imageRow->addWidget(m_missingIcon);
    imageRow->addWidget(m_imageView, 1);
    layout->addLayout(imageRow);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_jump = new QToolButton(this);
    m_jump->setObjectName(QStringLiteral("jumpBack"));
    m_jump->setAutoRaise(true);
    m_jump->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_jump->setIcon(symbolIcon(QStringLiteral("arrow.uturn.backward")));
    m_jump->setToolTip(QStringLiteral("Jump back to where this was captured"));
    // Snip and anchor are checked again at the click, since refresh merely hides the button when
    // there is no anchor.
    connect(m_jump, &QToolButton::clicked, this, [this] {
        if (!m_snip || !m_snip->anchor()) return;
        ViewerBridge* bridge = AppState::shared().bridge();
        if (bridge && bridge->jump) bridge->jump(*m_snip->anchor());
    });
    header->addWidget(m_jump);
    header->addStretch();
    auto* spinner = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as recognition reports no progress here.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 8);
    spinner->setAccessibleName(QStringLiteral("Recognizing text"));
    m_spinner = spinner;
    header->addWidget(m_spinner);
    m_textButton = new QPushButton(this);
    m_textButton->setObjectName(QStringLiteral("textButton"));
    m_textButton->setFlat(true);
    connect(m_textButton, &QPushButton::clicked, this, &SnipCard::toggleText);
    header->addWidget(m_textButton);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("snipMenu"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIcon(symbolIcon(QStringLiteral("ellipsis.circle")));
    m_menuButton->setAccessibleName(QStringLiteral("Actions"));
    // The menu is built at each click, so its entries match the text recognized by then. It is a
    // child of the card and would pile up there if it weren't deleted on closing.
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    header->addWidget(m_menuButton);
    layout->addLayout(header);

    m_textView = new QLabel(this);
    m_textView->setObjectName(QStringLiteral("snipText"));
    // Recognized text may contain angle brackets; plain format keeps the label from taking it for
    // rich text.
    m_textView->setTextFormat(Qt::PlainText);
    m_textView->setWordWrap(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textView->setContentsMargins(8, 8, 8, 8);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    m_textView->setFont(mono);
    // Without this the label wouldn't paint its Window colour, the faint tint set below. The tint
    // is the text colour at 5 percent, so it suits light and dark palettes.
    m_textView->setAutoFillBackground(true);
    QPalette p = m_textView->palette();
    QColor fill = p.color(QPalette::WindowText);
    fill.setAlphaF(0.05);
    p.setColor(QPalette::Window, fill);
    m_textView->setPalette(p);
    layout->addWidget(m_textView);

    // Connected before loadImage can hand the watcher a future, so a decode that ends quickly
    // isn't missed.
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, &SnipCard::imageReady);
    if (snip) connect(snip, &Record::changed, this, &SnipCard::refresh);
    refresh();
}

// Cuts the connection before the members go, so imageReady can't run on a half-destroyed card. A
// decode still running works on its own copies, and its result is dropped.
SnipCard::~SnipCard() {
    m_watcher.disconnect(this);
}

bool SnipCard::hasText(const Snip* snip) {
    return snip && !snip->ocrText().trimmed().isEmpty();
}

// The 20 is the layout's two side margins of 10. A card 320 wide at ratio 2 allows (320 - 20) * 2
// = 600 pixels, if minImageWidth is no larger; a 1200 by 400 image then becomes 600 by 200, if the
// height limit allows. A 10000 by 5 image would scale to height 0, so the result is raised to at
// least 1.
QSize SnipCard::decodedSize(const QSize& imageSize, int cardWidth, qreal dpr) {
    // The rule readSnipImage scales by: down to fit, never up, keeping the aspect ratio.
    const QSize fit(int(qMax(minImageWidth, cardWidth - 20) * dpr), int(maxImageHeight * dpr));
    if (imageSize.width() <= fit.width() && imageSize.height() <= fit.height()) return imageSize;
    return imageSize.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// No size means there is no image, and the height is that of the missing-image message. Otherwise
// device pixels are turned back into layout units: a decoded height of 200 at ratio 2 gives 100.
int SnipCard::shownImageHeight(const std::optional<QSize>& imageSize, int cardWidth, qreal dpr) {
    if (!imageSize) return missingImageHeight;
    return int(decodedSize(*imageSize, cardWidth, dpr).height() / dpr);
}

void SnipCard::setImageLayout(int cardWidth, const std::optional<QSize>& imageSize) {
    // The first width given doesn't count as a change, so it doesn't trigger a second decode.
    const bool widthChanged = m_cardWidth > 0 && cardWidth != m_cardWidth;
    m_cardWidth = cardWidth;
    m_imageSize = imageSize;
    const qreal dpr = qMax<qreal>(1, devicePixelRatioF());
    m_imageView->setFixedHeight(shownImageHeight(imageSize, cardWidth, dpr));
    // An image that was not requested stays that way; the next loadImage picks up the new width by
    // itself. The flag has to be cleared first, or loadImage would return at once.
    if (widthChanged && m_requested && imageSize) {
        // Decoded again at the new width; the current pixmap stays until the new one arrives.
        m_requested = false;
        loadImage();
    }
}

// Repeated calls are harmless: m_requested stays set after a decode, failed ones included, so a
// missing file isn't read again until the flag is cleared.
void SnipCard::loadImage() {
    if (m_requested) return;
    m_requested = true;
    const QString name = m_fileName;
    const qreal dpr = qMax<qreal>(1, devicePixelRatioF());
    // Decoded straight to the size shown, off the GUI thread.
    const int width =
        m_cardWidth > 0 ? m_cardWidth : (parentWidget() ? parentWidget()->width() : this->width());
    // Must match the limits in decodedSize, or the pixmap wouldn't fit the height fixed by
    // setImageLayout.
    const QSize fit(int(qMax(minImageWidth, width - 20) * dpr), int(maxImageHeight * dpr));
    // Name and size are captured by value, so the worker doesn't touch the card. Setting a new
    // future also detaches the watcher from an older decode, whose result then no longer arrives.
    m_watcher.setFuture(QtConcurrent::run([name, fit] { return readSnipImage(name, fit); }));
}

// Does nothing while a decode is running; to release that image the caller has to call again
// afterwards. Without a set width, the last shown height stays as the minimum, so the card doesn't
// collapse when its pixmap goes.
void SnipCard::unloadImage() {
    if (!m_requested || m_watcher.isRunning()) return;
    m_requested = false;
    m_loaded = false;
    m_imageView->clear();
    if (m_cardWidth <= 0)
        m_imageView->setMinimumHeight(m_shownHeight > 0 ? m_shownHeight : placeholderHeight);
}

void SnipCard::imageReady() {
    const QImage image = m_watcher.result();
    // The decode can be over while its finished signal is still queued. An unloadImage in that gap
    // clears the flag, and the late result must not fill the label again.
    if (!m_requested) return;
    const bool fixed = m_cardWidth > 0;
    if (image.isNull()) {
        m_imageView->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette secondary = palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        m_imageView->setPalette(secondary);
        m_imageView->setText(QStringLiteral("Missing snip"));
        m_missingIcon->show();
        // Drops the placeholder height so the label can shrink to the message. With a set width,
        // setImageLayout governs the height.
        if (!fixed) m_imageView->setMinimumHeight(0);
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Makes the decoded pixels count as device pixels: 600 by 200 at ratio 2 takes up 300 by 100,
    // and m_shownHeight becomes 100.
    pixmap.setDevicePixelRatio(qMax<qreal>(1, devicePixelRatioF()));
    m_shownHeight = int(pixmap.deviceIndependentSize().height());
    if (!fixed) m_imageView->setMinimumHeight(0);
    // An earlier attempt may have ended in the missing state, so its icon, alignment and colour
    // are undone here.
    m_missingIcon->hide();
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setPalette(palette());
    m_imageView->setPixmap(pixmap);
    m_loaded = true;
}

// Runs on every change of the snip and after toggleText. Until recognition is done the spinner
// shows; after that the text button shows if there is text, and neither shows if there is none.
void SnipCard::refresh() {
    if (!m_snip) return;
    const auto anchor = m_snip->anchor();
    m_jump->setVisible(bool(anchor));
    if (anchor) m_jump->setText(anchor->label());
    const bool done = m_snip->ocrDone();
    const bool text = hasText(m_snip);
    m_spinner->setVisible(!done);
    m_textButton->setVisible(done && text);
    m_textButton->setText(m_showText ? QStringLiteral("Hide Text") : QStringLiteral("Show Text"));
    m_textView->setVisible(m_showText && text);
    // Set only when shown: a selectable label's text builds a whole text document.
    if (m_showText) m_textView->setText(m_snip->ocrText());
}

QMenu* SnipCard::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent ? parent : this);
    menu->addAction(QStringLiteral("Copy Image"), this, &SnipCard::copyImage);
    if (hasText(m_snip)) {
        menu->addAction(QStringLiteral("Copy Text"), this, &SnipCard::copyText);
        menu->addAction(QStringLiteral("Translate Text"), this, &SnipCard::translateText);
        menu->addAction(QStringLiteral("Insert Text into Notes"), this, &SnipCard::insertTextIntoNotes);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete Snip…"), this, &SnipCard::askToDelete);
    return menu;
}

void SnipCard::toggleText() {
    m_showText = !m_showText;
    refresh();
}

// Reads the file again instead of using the shown pixmap, which may be scaled down to the card. If
// the read fails, the clipboard keeps its contents.
void SnipCard::copyImage() {
    const QImage image = readSnipImage(m_fileName);
    if (image.isNull()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(image);
}

void SnipCard::copyText() {
    if (!m_snip) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_snip->ocrText());
}

void SnipCard::translateText() {
    if (m_snip) AppState::shared().translate(m_snip->ocrText());
}

void SnipCard::insertTextIntoNotes() {
    if (m_snip) AppState::shared().notes()->insert(NotesFormat::ocrBlock(m_snip->ocrText()), m_resource);
}

// The card can be destroyed while the dialog is open. The guarded pointer is tested after the
// dialog returns, so the order of the two conditions matters.
void SnipCard::askToDelete() {
    QPointer<SnipCard> self(this);
    if (confirmDestructive(this, QStringLiteral("Delete this snip?"),
                           QStringLiteral("The image is removed from your notes too. This can’t be undone."),
                           QStringLiteral("Delete")) &&
        self)
        deleteSnip();
}

void SnipCard::deleteSnip() {
    if (!m_snip) return;
    // Without this step the notes would keep lines naming a deleted image. If the resource is gone
    // it is skipped, and the snip is still deleted.
    if (m_resource) m_resource->setNotes(NotesFormat::removeSnipLines(m_resource->notes(), m_fileName));
    // The file goes (only by a safe name) once the deletion is saved.
    deleteSnipAndFile(m_snip, m_snip->context());
}

// Draws just the rounded background; the labels and buttons are child widgets and paint themselves
// on top.
void SnipCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Base);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}
