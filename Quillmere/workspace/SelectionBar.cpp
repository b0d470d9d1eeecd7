/*
 * Builds a row of buttons that act on the text selected in the viewer, and pairs the highlight and
 * lookup buttons with window-wide shortcuts. Clicks and keys share the same actions, but the keys
 * pass extra checks, because a shortcut can fire when its button is hidden. Showing the bar
 * enables the shortcuts and hiding it disables them. The bridge supplies the selection and says
 * whether highlighting is possible; highlights go back to it, lookups and translations to
 * AppState.
 */
#include "workspace/SelectionBar.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "app/Shortcuts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace {

QPushButton* plainButton(const QString& text, const QIcon& icon, QWidget* parent) {
    auto* b = new QPushButton(icon, text, parent);
    b->setFlat(true);
    // Like a toolbar button: a click leaves the keyboard focus (and the viewer's place) where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 8px; border: none; border-radius: 12px; }"
                                    "QPushButton:hover { background: rgba(127,127,127,0.18); }"));
    QFont f = b->font();
    f.setWeight(QFont::Medium);
    b->setFont(f);
    return b;
}

// New pixmap contents are undefined, so the square is cleared first. A 9-pixel circle placed at
// 4.5 leaves 4.5 pixels on each side of the 18.
QIcon dotIcon(const QColor& color) {
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(4.5, 4.5, 9, 9));
    return QIcon(pm);
}

// The pair is replaced first so that it gives one space: "a\r\nb" becomes "a b", where the
// single-character pass alone would leave two spaces. Two separate breaks still give two.
QString lineBreaksToSpaces(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar c :
         {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029), QChar(0x0b), QChar(0x0c), QChar(0x85)})
        text.replace(c, QLatin1Char(' '));
    return text;
}

} // namespace

// Built on the first call and kept, so references to its entries stay valid. The order fixes both
// the buttons' places and their keys: the entry at index 0 gets Shortcuts::highlight(0).
const QList<SelectionBar::CategoryStyle>& SelectionBar::categories() {
    static const QList<CategoryStyle> list{
        {HighlightCategory::keyIdea, QStringLiteral("Key Idea"), QStringLiteral("Key Idea"),
         QColor(0xff, 0xcc, 0x00)},
        {HighlightCategory::confusing, QStringLiteral("Review"), QStringLiteral("Confusing / Review"),
         QColor(0xff, 0x2d, 0x55)},
        {HighlightCategory::example, QStringLiteral("Example"), QStringLiteral("Example / Code"),
         QColor(0x00, 0x7a, 0xff)},
    };
    return list;
}

// Breaks at the ends do not use up the limit: two leading line breaks and 300 letters become two
// spaces and 300 letters, then the 300 letters alone, all kept.
QString SelectionBar::lookupText(const QString& selection) {
    return firstGraphemes(lineBreaksToSpaces(selection).trimmed(), lookupMaxCharacters);
}

SelectionBar::SelectionBar(ViewerBridge* bridge, QWidget* parent) : QWidget(parent), m_bridge(bridge) {
    setObjectName(QStringLiteral("selectionBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    int n = 1;
    for (const CategoryStyle& style : categories()) {
        auto* b = plainButton(style.shortLabel, dotIcon(style.dot), this);
        const QKeySequence keys(Shortcuts::highlight(n - 1));
        b->setToolTip(style.longName + QStringLiteral(" (%1)").arg(keys.toString(QKeySequence::NativeText)));
        const HighlightCategory category = style.category;
        // addHighlight is a callable that may be unset, so it is tested as well as the bridge.
        auto add = [this, category] {
            if (m_bridge && m_bridge->addHighlight) m_bridge->addHighlight(category);
        };
        connect(b, &QPushButton::clicked, this, add);
        auto* sc = new QShortcut(keys, this);
        sc->setContext(Qt::WindowShortcut);
        // The shortcut stays enabled when refresh() hides its button, so it asks canHighlight()
        // itself. isActing() must be tested first, as it also makes sure that the bridge is not
        // null.
        connect(sc, &QShortcut::activated, this, [this, add] {
            if (isActing() && m_bridge->canHighlight()) add();
        });
        m_shortcuts.append(sc);
        m_categoryButtons.append(b);
        layout->addWidget(b);
        ++n;
    }
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFixedHeight(14);
    layout->addWidget(m_divider);

    const QKeySequence lookupKeys(Shortcuts::lookupLater);
    auto* lookup = plainButton(QStringLiteral("Lookup Later"),
                               symbolIcon(QStringLiteral("arrow.uturn.down.circle")), this);
    lookup->setObjectName(QStringLiteral("lookupLater"));
    lookup->setToolTip(QStringLiteral("Add to the Rabbit-Hole Queue instead of opening a tab (%1)")
                           .arg(lookupKeys.toString(QKeySequence::NativeText)));
    connect(lookup, &QPushButton::clicked, this, &SelectionBar::lookupLater);
    auto* lookupShortcut = new QShortcut(lookupKeys, this);
    lookupShortcut->setContext(Qt::WindowShortcut);
    connect(lookupShortcut, &QShortcut::activated, this, [this] {
        if (isActing()) lookupLater();
    });
    m_shortcuts.append(lookupShortcut);
    layout->addWidget(lookup);

    auto* translate = plainButton(QStringLiteral("Translate"), symbolIcon(QStringLiteral("translate")), this);
    translate->setObjectName(QStringLiteral("translate"));
    translate->setToolTip(QStringLiteral("Translate the selection on-device (%1)")
                              .arg(Shortcuts::text(Shortcuts::translateSelection)));
    connect(translate, &QPushButton::clicked, this, [this] {
        if (m_bridge) AppState::shared().translate(m_bridge->selectedText());
    });
    layout->addWidget(translate);

    if (bridge) connect(bridge, &ViewerBridge::canHighlightChanged, this, &SelectionBar::refresh);
    refresh();
    // The bar starts without active keys; showEvent() turns them on.
    setShortcutsEnabled(false);
}

// When highlighting is not possible, only Lookup Later and Translate remain, and adjustSize()
// shrinks the bar to fit them.
void SelectionBar::refresh() {
    const bool can = m_bridge && m_bridge->canHighlight();
    for (auto* b : m_categoryButtons)
        b->setVisible(can);
    m_divider->setVisible(can);
    adjustSize();
}

// Guards the keys only. A true result also tells the caller that the bridge exists.
bool SelectionBar::isActing() const {
    // A bar on its way out still shows, but no longer acts.
    return isVisible() && m_bridge && m_bridge->hasSelection() && !m_bridge->isSnipping();
}

void SelectionBar::setShortcutsEnabled(bool enabled) {
    for (auto* s : m_shortcuts)
        s->setEnabled(enabled);
}

void SelectionBar::showEvent(QShowEvent* event) {
    setShortcutsEnabled(true);
    QWidget::showEvent(event);
}

void SelectionBar::hideEvent(QHideEvent* event) {
    setShortcutsEnabled(false);
    QWidget::hideEvent(event);
}

// A click comes here without passing isActing(), so the bridge is tested again.
void SelectionBar::lookupLater() {
    if (!m_bridge) return;
    // Trimmed before the cut, and confirmed only when something was stored.
    if (AppState::shared().capture(lookupText(m_bridge->selectedText()), CaptureKind::lookup))
        AppState::shared().showToast(QStringLiteral("Saved to Lookup Later"),
                                     QStringLiteral("arrow.uturn.down.circle"));
}

void SelectionBar::paintEvent(QPaintEvent*) {
    paintFloatingPanel(this, -1, 0.96);
}
