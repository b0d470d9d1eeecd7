/*
 * Builds a popup that gathers a mode, a whitelist preset and an optional goal, then hands them to
 * the focus engine. The chosen preset is not kept here: a row click writes its id to the
 * preferences, whose change signal rebuilds the rows, and both the highlight and start() read it
 * back from there. Store changes to presets lead to the same rebuild. Changing the mode or the
 * rows ends in fitHeight(), since the popup has a fixed size. Starting or hiding the popup clears
 * the app state's flag for it.
 */
#include "focus/StartFocusPopover.h"

#include "app/AppState.h"
#include "app/Icons.h"
#include "app/Preferences.h"
#include "focus/FocusEngine.h"
#include "focus/WhitelistRow.h"
#include "model/Models.h"
#include "model/Store.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QList<WhitelistPreset*> presets() {
    ModelContext* context = mainContext();
    if (!context) return {};
    return context->fetch<WhitelistPreset>({}, [](const WhitelistPreset* a, const WhitelistPreset* b) {
        return a->createdAt() < b->createdAt();
    });
}

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}
} // namespace

QString StartFocusPopover::idText(const WhitelistPreset* preset) {
    // Null gives an empty text. This one format is used both to write the preference and to
    // compare with it, so changing it would orphan a saved choice.
    return preset ? preset->id().toString(QUuid::WithoutBraces).toUpper() : QString();
}

WhitelistPreset* StartFocusPopover::selectedPreset() {
    const QString wanted = Preferences::shared().lastPresetID();
    // Looked up afresh at each call, so a preset deleted since it was chosen matches nothing and
    // gives null.
    for (WhitelistPreset* p : presets())
        if (idText(p) == wanted) return p;
    return nullptr;
}

StartFocusPopover::StartFocusPopover(Resource* resource, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_resource(resource) {
    setObjectName(QStringLiteral("startFocusPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    m_soft = new QPushButton(QStringLiteral("Soft Shield"), this);
    m_lock = new QPushButton(QStringLiteral("Lock"), this);
    auto* group = new QButtonGroup(this);
    for (QPushButton* b : {m_soft, m_lock}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        group->addButton(b);
        picker->addWidget(b);
    }
    // Checking in code emits no clicked signal, so setMode() does not run here; the Lock block is
    // hidden by hand further down to match.
    m_soft->setChecked(true);
    connect(m_soft, &QPushButton::clicked, this, [this] { setMode(FocusMode::softShield); });
    connect(m_lock, &QPushButton::clicked, this, [this] { setMode(FocusMode::lock); });
    column->addLayout(picker);

    m_lockBlock = new QWidget(this);
    auto* lockColumn = new QVBoxLayout(m_lockBlock);
    lockColumn->setContentsMargins(0, 0, 0, 0);
    lockColumn->setSpacing(6);
    auto* lockTitle = new QHBoxLayout;
    auto* lockIcon = new QLabel(m_lockBlock);
    lockIcon->setPixmap(symbolIcon(QStringLiteral("lock.fill")).pixmap(16, 16));
    lockTitle->addWidget(lockIcon, 0, Qt::AlignTop);
    QLabel* lockHeadline = headline(QStringLiteral("Only Quillmere until you end the session"), m_lockBlock);
    lockHeadline->setWordWrap(true);
    lockTitle->addWidget(lockHeadline, 1);
    lockColumn->addLayout(lockTitle);
    auto* lockText =
        new QLabel(QStringLiteral("Other apps, the panel and Alt+Tab are unavailable until you hold End "
                                  "Focus for 3 seconds. Switching to a text console (Ctrl+Alt+F1) "
                                  "still works in an emergency."),
                   m_lockBlock);
    lockText->setWordWrap(true);
    lockText->setForegroundRole(QPalette::PlaceholderText);
    lockColumn->addWidget(lockText);
    column->addWidget(m_lockBlock);
    m_lockBlock->hide();

    m_whitelist = new QWidget(this);
    auto* whitelistColumn = new QVBoxLayout(m_whitelist);
    whitelistColumn->setContentsMargins(0, 0, 0, 0);
    whitelistColumn->setSpacing(6);
    whitelistColumn->addWidget(headline(QStringLiteral("Whitelist"), m_whitelist));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(2);
    whitelistColumn->addLayout(m_rows);
    column->addWidget(m_whitelist);

    m_goal = new QLineEdit(this);
    m_goal->setPlaceholderText(QStringLiteral("Session goal (optional)"));
    connect(m_goal, &QLineEdit::returnPressed, this, &StartFocusPopover::start);
    column->addWidget(m_goal);

    auto* buttons = new QHBoxLayout;
    auto* edit = new QPushButton(QStringLiteral("Edit Whitelists…"), this);
    edit->setFlat(true);
    edit->setAutoDefault(false);
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QPushButton::clicked, this, [] { Q_EMIT AppState::shared().settingsRequested(); });
    buttons->addWidget(edit);
    buttons->addStretch(1);
    m_start = new QPushButton(QStringLiteral("Start Focus"), this);
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &StartFocusPopover::start);
    buttons->addWidget(m_start);
    column->addLayout(buttons);

    rebuildRows();
    if (ModelContext* context = mainContext()) {
        // A live list: presets added, changed or deleted elsewhere show at once.
        auto refresh = [this](Record* r) {
            // Queued, so that the rows are rebuilt after the store's signal has been handled; a
            // rebuild still pending when the popover is deleted is dropped.
            if (r->recordType() == RecordType::WhitelistPreset)
                QTimer::singleShot(0, this, &StartFocusPopover::rebuildRows);
        };
        connect(context, &ModelContext::inserted, this, refresh);
        connect(context, &ModelContext::removed, this, refresh);
        connect(context, &ModelContext::recordChanged, this, [refresh](Record* r, int) { refresh(r); });
    }
    // This closes the loop from select(): the saved id changes, and the rebuild moves the
    // highlight.
    connect(&Preferences::shared(), &Preferences::lastPresetIDChanged, this, &StartFocusPopover::rebuildRows);
}

QList<WhitelistRow*> StartFocusPopover::rows() const {
    return m_whitelist->findChildren<WhitelistRow*>();
}

void StartFocusPopover::rebuildRows() {
    // takeAt() hands over the item but does not delete its widget, so the two are disposed of
    // separately. The widget waits for the event loop, as the rebuild can be set off by a click in
    // that very row.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    WhitelistPreset* selected = selectedPreset();
    // The row without a preset comes first and is marked when the saved id matches no preset, for
    // instance one since deleted.
    m_rows->addWidget(new WhitelistRow(
        nullptr, !selected, [this] { select(nullptr); }, m_whitelist));
    for (WhitelistPreset* p : presets()) {
        // A preset can be deleted while its row is still shown; the click then does nothing.
        QPointer<WhitelistPreset> held(p);
        m_rows->addWidget(new WhitelistRow(
            p, p == selected,
            [this, held] {
                if (held) select(held);
            },
            m_whitelist));
    }
    fitHeight();
}

void StartFocusPopover::fitHeight() {
    // The width stays fixed; the height follows what is shown (the Lock block or the whitelist).
    layout()->activate();
    // Wrapped labels make the height depend on the width: the narrower the popover, the more lines
    // they need. The plain size hint does not take the fixed width into account.
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(popoverWidth)
                                                 : layout()->totalSizeHint().height());
}

void StartFocusPopover::select(WhitelistPreset* preset) {
    Preferences::shared().setLastPresetID(idText(preset));
}

void StartFocusPopover::setMode(FocusMode mode) {
    m_mode = mode;
    (mode == FocusMode::lock ? m_lock : m_soft)->setChecked(true);
    m_lockBlock->setVisible(mode == FocusMode::lock);
    m_whitelist->setVisible(mode != FocusMode::lock);
    m_start->setText(mode == FocusMode::lock ? QStringLiteral("Start Lock") : QStringLiteral("Start Focus"));
    fitHeight();
}

void StartFocusPopover::start() {
    // The goal and mode are read before the popover closes. In Lock mode the saved preset is
    // passed along as well, though the whitelist is hidden.
    FocusEngine::shared().start(m_goal->text(), selectedPreset(), m_resource, m_mode);
    AppState::shared().setShowFocusPopover(false);
    close();
}

void StartFocusPopover::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    m_goal->setFocus(Qt::PopupFocusReason);
}

void StartFocusPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Covers a popup dismissed by Escape or a click outside, which never reaches start().
    AppState::shared().setShowFocusPopover(false);
}
