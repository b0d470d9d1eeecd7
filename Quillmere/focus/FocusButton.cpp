#include "focus/FocusButton.h"

#include "app/AppState.h"
#include "app/Icons.h"
#include "focus/FocusEngine.h"
#include "model/Models.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>

FocusButton::FocusButton(Resource* resource, QWidget* parent) : QToolButton(parent), m_resource(resource) {
    setObjectName(QStringLiteral("focusButton"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_hold.setSingleShot(true);
    m_hold.setInterval(holdToEndMs);
    connect(&m_hold, &QTimer::timeout, this, [] { FocusEngine::shared().end(); });
    connect(this, &QToolButton::clicked, this, &FocusButton::clicked);
    connect(&FocusEngine::shared(), &FocusEngine::sessionChanged, this, &FocusButton::refresh);
    connect(&AppState::shared(), &AppState::showFocusPopoverChanged, this, [this] {
        if (AppState::shared().showFocusPopover() && isVisible()) showPopover();
    });
    refresh();
}

void FocusButton::refresh() {
    FocusEngine& focus = FocusEngine::shared();
    if (focus.isLocked()) {
        setText(QStringLiteral("Hold to End Focus"));
        setIcon(symbolIcon(QStringLiteral("lock.fill")));
        setToolTip(QStringLiteral("Hold for 3 seconds to end Lock"));
    } else if (focus.session()) {
        setText(QStringLiteral("End Focus"));
        setIcon(symbolIcon(QStringLiteral("target")));
        setToolTip(
            QStringLiteral("End Focus and open the Session Wrap-up (%1)")
                .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F).toString(QKeySequence::NativeText)));
    } else {
        setText(QStringLiteral("Start Focus"));
        setIcon(symbolIcon(QStringLiteral("target")));
        setToolTip(
            QStringLiteral("Start Focus Mode (%1)")
                .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F).toString(QKeySequence::NativeText)));
    }
}

void FocusButton::mousePressEvent(QMouseEvent* event) {
    if (FocusEngine::shared().isLocked() && event->button() == Qt::LeftButton) m_hold.start();
    QToolButton::mousePressEvent(event);
}

void FocusButton::mouseReleaseEvent(QMouseEvent* event) {
    m_hold.stop();
    QToolButton::mouseReleaseEvent(event);
}

void FocusButton::clicked() {
    FocusEngine& focus = FocusEngine::shared();
    if (focus.isLocked()) return; // only the hold ends Lock
    if (focus.session()) {
        focus.end();
        return;
    }
    showPopover();
}

void FocusButton::showPopover() {
    if (m_popover) {
        m_popover->raise();
        return;
    }
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Start Focus"));
    dialog->setWindowModality(Qt::WindowModal);
    auto* form = new QFormLayout(dialog);
    auto* goal = new QLineEdit(dialog);
    goal->setPlaceholderText(QStringLiteral("What do you want to get done?"));
    auto* mode = new QComboBox(dialog);
    mode->addItem(QStringLiteral("Soft Shield"));
    mode->addItem(QStringLiteral("Lock"));
    form->addRow(QStringLiteral("Goal"), goal);
    form->addRow(QStringLiteral("Mode"), mode);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->addButton(QStringLiteral("Start Focus"), QDialogButtonBox::AcceptRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<Resource> resource = m_resource;
    connect(dialog, &QDialog::finished, this, [goal, mode, resource](int result) {
        AppState::shared().setShowFocusPopover(false);
        if (result == QDialog::Accepted)
            FocusEngine::shared().start(goal->text(), nullptr, resource,
                                        mode->currentIndex() == 1 ? FocusMode::lock : FocusMode::softShield);
    });
    m_popover = dialog;
    dialog->open();
}
