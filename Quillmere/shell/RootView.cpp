#include "shell/RootView.h"

#include "focus/WhitelistSeeding.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/Preferences.h"
#include "focus/WrapUpSheet.h"
#include "library/LibraryView.h"
#include "model/Models.h"
#include "model/Store.h"
#include "shell/ToastView.h"
#include "workspace/WorkspaceView.h"

#include <QApplication>
#include <QDialog>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QToolBar>

RootView::RootView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("root"));
    setMinimumSize(minimumWidth, minimumHeight);
    applyAccentTint(this);
    // The sheets of the study window carry the same tint.
    qApp->installEventFilter(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_library = new LibraryView(this);
    m_stack->addWidget(m_library);
    m_toast = new ToastView(this);
    connect(&AppState::shared(), &AppState::openResourceChanged, this, &RootView::followOpenResource);
    connect(&AppState::shared(), &AppState::wrapUpSessionChanged, this, &RootView::followWrapUp);
    followOpenResource();
}

RootView::~RootView() = default;

WorkspaceView* RootView::workspace() const {
    return m_workspace;
}

WrapUpSheet* RootView::wrapUpSheet() const {
    return m_wrapUp;
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_seeded) {
        m_seeded = true;
        seedWhitelistPresets(mainContext());
    }
    followWrapUp();
}

void RootView::followOpenResource() {
    Resource* resource = AppState::shared().openResource();
    if (m_workspace && (!resource || m_workspace->resource() != resource)) {
        m_stack->removeWidget(m_workspace);
        m_workspace->deleteLater();
        m_workspace = nullptr;
    }
    if (resource && !m_workspace) {
        m_workspace = new WorkspaceView(resource, this);
        m_stack->addWidget(m_workspace);
    }
    m_stack->setCurrentWidget(m_workspace ? static_cast<QWidget*>(m_workspace) : m_library);
    m_toast->setTopBar(m_stack->currentWidget()->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly));
    if (window() != this)
        window()->setWindowTitle(resource ? resource->title() : QStringLiteral("Quillmere"));
    m_toast->raise();
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->parentWidget() && dialog->parentWidget()->window() == window())
            applyAccentTint(dialog);
    }
    return QWidget::eventFilter(watched, event);
}

void RootView::followWrapUp() {
    FocusSession* session = AppState::shared().wrapUpSession();
    if (!session || m_wrapUp || !isVisible()) return;
    m_wrapUp = new WrapUpSheet(session, window());
    m_wrapUp->setAttribute(Qt::WA_DeleteOnClose);
    m_wrapUp->setWindowModality(Qt::WindowModal);
    connect(m_wrapUp, &QDialog::finished, this, [] { AppState::shared().setWrapUpSession(nullptr); });
    m_wrapUp->open();
}
