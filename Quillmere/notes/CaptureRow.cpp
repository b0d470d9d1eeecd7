/*
 * Shows one capture as a row and writes the user's actions straight back into its record. Data
 * flows in a circle: an action changes the record, the record's change signal runs refresh, and
 * refresh sets every widget from the record again. The record is held through a QPointer, so the
 * methods that use it first check that it still exists. The static helpers decide what counts as a
 * link, which detail line is shown and whether a jump is possible, without needing a row.
 */
#include "notes/CaptureRow.h"

#include "app/AppState.h"
#include "app/Icons.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/ConfirmDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kSearchPage = QStringLiteral("https://duckduckgo.com/?q=");
}

CaptureRow::CaptureRow(CaptureItem* item, bool showContext, QWidget* parent)
    : QWidget(parent), m_item(item), m_showContext(showContext) {
    setObjectName(QStringLiteral("captureRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    m_done = new QCheckBox(this);
    m_done->setAccessibleName(QStringLiteral("Done"));
    m_done->setToolTip(QStringLiteral("Done"));
    row->addWidget(m_done, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("captureText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Selectable once the pointer comes to it: a selectable label lays its text out as a document,
    // several times over to be measured, which made rows slow to build in long lists.
    m_text->installEventFilter(this);
    m_text->setContextMenuPolicy(Qt::NoContextMenu); // the row's menu
    // Caps the label at three lines of its font as it is now: a line spacing of 17 gives 17 * 3 +
    // 2 = 53 pixels, and longer text is clipped.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 3 + 2);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_text);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("captureDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    QFont caption = m_detail->font();
    caption.setPixelSize(11);
    m_detail->setFont(caption);
    QPalette p = m_detail->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    m_detail->setPalette(p);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_jump = new QToolButton(this);
    m_jump->setObjectName(QStringLiteral("jumpToSource"));
    m_jump->setIcon(symbolIcon(QStringLiteral("arrow.uturn.backward")));
    if (m_jump->icon().isNull()) m_jump->setText(QStringLiteral("↩"));
    m_jump->setAccessibleName(QStringLiteral("Jump to source"));
    m_jump->setAutoRaise(true);
    row->addWidget(m_jump, 0, Qt::AlignTop);

    // The comparison stops an echo: when refresh sets the box to the record's own value, toggled
    // fires but nothing is written back.
    connect(m_done, &QCheckBox::toggled, this, [this](bool on) {
        if (m_item && m_item->isDone() != on) m_item->setIsDone(on);
    });
    connect(m_jump, &QToolButton::clicked, this, &CaptureRow::jumpToSource);
    if (item) connect(item, &Record::changed, this, &CaptureRow::refresh);
    // Whether the jump button shows depends on the open resource as well as the record, so a
    // change of either must refresh the row.
    connect(&AppState::shared(), &AppState::openResourceChanged, this, &CaptureRow::refresh);
    refresh();
}

std::optional<QUrl> CaptureRow::link(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0) return std::nullopt;
    const QStringView scheme = QStringView(text).left(colon);
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

// Encoding the text before it joins the address keeps its own "&", "#" or "+" from ending the
// query item: "a&b" becomes "q=a%26b". fromEncoded then takes the escapes as they are instead of
// encoding the percent signs again.
QUrl CaptureRow::searchURL(const QString& text) {
    return QUrl::fromEncoded(kSearchPage.toLatin1() + QUrl::toPercentEncoding(text), QUrl::StrictMode);
}

QString CaptureRow::detailText(const CaptureItem* item, bool showContext) {
    if (!item) return {};
    if (showContext) return item->contextLabel();
    const auto anchor = item->anchor();
    return anchor ? anchor->label() : QString();
}

// Matches the resources by id. With no resource open, or a capture that has no resource, the
// answer is false.
bool CaptureRow::canJump(const CaptureItem* item) {
    if (!item || !item->anchor()) return false;
    const Resource* open = AppState::shared().openResource();
    return open && item->resource() && item->resource()->id() == open->id();
}

QString CaptureRow::deleteTitle(const QString& text) {
    return QStringLiteral("Delete “") + text.left(titleCharacters) + QStringLiteral("”?");
}

void CaptureRow::refresh() {
    if (!m_item) return;
    const bool done = m_item->isDone();
    m_done->setChecked(done);
    m_text->setText(m_item->text());
    QFont f = m_text->font();
    f.setStrikeOut(done);
    m_text->setFont(f);
    // Starts from the row's palette, not the label's, so a capture that is no longer done gets its
    // normal colour back instead of keeping the dimmed one.
    QPalette p = palette();
    if (done) p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    m_text->setPalette(p);
    const QString detail = detailText(m_item, m_showContext);
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    const bool jump = canJump(m_item);
    m_jump->setVisible(jump);
    if (jump) m_jump->setToolTip(QStringLiteral("Jump to ") + m_item->anchor()->label());
}

// Without a parent given, the menu becomes a child of the row and lives as long as it unless
// deleted sooner. When the record is gone the menu comes back empty, not null.
QMenu* CaptureRow::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent ? parent : this);
    if (!m_item) return menu;
    menu->addAction(QStringLiteral("Copy"), this, &CaptureRow::copyText);
    const bool lookup = m_item->kindRaw() == QLatin1String("lookup");
    if (lookup) {
        QAction* open = menu->addAction(link(m_item->text()) ? QStringLiteral("Open Link")
                                                             : QStringLiteral("Search the Web"),
                                        this, &CaptureRow::openOrSearch);
        // Greyed out during a focus session; openOrSearch tests the session again, since it can
        // also be called without the menu.
        open->setEnabled(!AppState::shared().focusSession());
    }
    menu->addAction(lookup ? QStringLiteral("Move to Parking Lot") : QStringLiteral("Move to Lookup Later"),
                    this, &CaptureRow::moveToOtherQueue);
    menu->addSeparator();
    QAction* del = menu->addAction(QStringLiteral("Delete…"), this, &CaptureRow::askToDelete);
    del->setIcon(symbolIcon(QStringLiteral("trash")));
    return menu;
}

// The filter runs before the label handles the event, so the press that turns selection on can
// already start a selection. The flag test makes the switch happen once, and the event is passed
// on rather than consumed.
bool CaptureRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text && (event->type() == QEvent::Enter || event->type() == QEvent::MouseButtonPress) &&
        !(m_text->textInteractionFlags() & Qt::TextSelectableByMouse))
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return QWidget::eventFilter(watched, event);
}

void CaptureRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildMenu();
    // popup returns at once, so the menu must free itself on closing; otherwise each right-click
    // would leave another child on the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CaptureRow::jumpToSource() {
    if (!m_item || !m_item->anchor()) return;
    ViewerBridge* bridge = AppState::shared().bridge();
    // Does nothing when there is no bridge or its jump function is not set.
    if (bridge && bridge->jump) bridge->jump(*m_item->anchor());
}

void CaptureRow::copyText() {
    if (!m_item) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_item->text());
}

void CaptureRow::openOrSearch() {
    if (!m_item || AppState::shared().focusSession()) return;
    if (const auto url = link(m_item->text())) return AppState::shared().openLink(*url);
    const QUrl search = searchURL(m_item->text());
    if (search.isValid()) AppState::shared().openLink(search);
}

void CaptureRow::moveToOtherQueue() {
    if (!m_item) return;
    // Any kind other than "lookup" counts as the parking lot here, so it moves to "lookup";
    // buildMenu words its action by the same test.
    m_item->setKindRaw(m_item->kindRaw() == QLatin1String("lookup") ? QStringLiteral("thought")
                                                                    : QStringLiteral("lookup"));
}

void CaptureRow::askToDelete() {
    if (!m_item) return;
    // Watches the record while the question is open: if it is destroyed before the answer comes,
    // item turns null and remove is not called.
    QPointer<CaptureItem> item = m_item;
    if (confirmDestructive(this, deleteTitle(item->text()), cannotBeUndoneMessage(),
                           QStringLiteral("Delete")) &&
        item)
        remove();
}

// Deletes without asking, unlike askToDelete. A record that belongs to no context is left as it
// is.
void CaptureRow::remove() {
    if (!m_item) return;
    if (ModelContext* context = m_item->context()) context->remove(m_item);
}
