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
#include "viewers/video/YouTubeSignInSheet.h"
#include "workspace/WorkspaceView.h"

#include <QApplication>
#include <QDialog>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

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
    connect(&AppState::shared(), &AppState::showYouTubeSignInChanged, this, &RootView::followSignIn);
    followOpenResource();
}

RootView::~RootView() = default;

WorkspaceView* RootView::workspace() const {
    return m_workspace;
}

WrapUpSheet* RootView::wrapUpSheet() const {
    return m_wrapUp;
}

YouTubeSignInSheet* RootView::signInSheet() const {
    return m_signIn;
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The presets are seeded on the first showing only; the sign-in sheet is tried at each
    // showing, because followSignIn gives up while this view is hidden.
    if (!m_seeded) {
        m_seeded = true;
        seedWhitelistPresets(mainContext());
    }
    followSignIn();
}

void RootView::followOpenResource() {
    Resource* resource = AppState::shared().openResource();
    if (m_workspace && (!resource || m_workspace->resource() != resource)) {
        m_stack->removeWidget(m_workspace);
        m_workspace->deleteLater();
        m_workspace = nullptr;
        // The Library comes back as new, at All Resources.
        if (!resource) {
            m_stack->removeWidget(m_library);
            // Gone from now on, though deleted later: the Add URL request that follows is the new one's.
            QObject::disconnect(&AppState::shared(), nullptr, m_library, nullptr);
            m_library->deleteLater();
            m_library = new LibraryView(this);
            m_stack->addWidget(m_library);
        }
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
    // The wrap-up waits for the study window to be on screen (launch recovery asks for it before the
    // window exists, and the window may still move on its first showing).
    if (event->type() == QEvent::Expose && watched == window()->windowHandle() &&
        AppState::shared().wrapUpSession() && !m_wrapUp)
        QTimer::singleShot(0, this, &RootView::followWrapUp);
    // The study window moving or changing size under a shown sheet (coming back from Lock's full
    // screen, say) takes the sheet along, centred on it.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == window() &&
        m_wrapUp && m_wrapUp->isVisible())
        QTimer::singleShot(0, this, &RootView::centreWrapUp);
    // Polish comes before a dialog is first shown, so the tint is in place by then. Only dialogs
    // whose parent lies in this window get it.
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->parentWidget() && dialog->parentWidget()->window() == window())
            applyAccentTint(dialog);
    }
    return QWidget::eventFilter(watched, event);
}

void RootView::followWrapUp() {
    FocusSession* session = AppState::shared().wrapUpSession();
    if (m_wrapUp && m_wrapUp->session() != session) {
        // Another session to wrap up, or none: the shown sheet closes (its finished leaves the new
        // value alone).
        WrapUpSheet* shown = m_wrapUp;
        // Cleared before accept(), which emits finished at once, so nothing run from there sees
        // the closing sheet as the current one.
        m_wrapUp = nullptr;
        shown->accept();
    }
    const QWindow* handle = window()->windowHandle();
    if (!session || m_wrapUp || !isVisible() || !handle || !handle->isExposed()) return;
    m_wrapUp = new WrapUpSheet(session, window());
    m_wrapUp->setAttribute(Qt::WA_DeleteOnClose);
    m_wrapUp->setWindowModality(Qt::WindowModal);
    connect(m_wrapUp, &QDialog::finished, this, [shown = QPointer<FocusSession>(session)] {
        // Closing a sheet ends its own request only: if session B replaced A, closing A's sheet
        // finds B set and leaves it.
        if (AppState::shared().wrapUpSession() == shown) AppState::shared().setWrapUpSession(nullptr);
    });
    m_wrapUp->open();
}

void RootView::centreWrapUp() {
    if (!m_wrapUp || !m_wrapUp->isVisible() || window() == this) return;
    const QRect host = window()->frameGeometry();
    const QSize sheet = m_wrapUp->frameGeometry().size();
    // With the window centred on (960, 540) and a 400 by 300 sheet, the sheet's corner goes to
    // (760, 390).
    const QPoint place = host.center() - QPoint(sheet.width() / 2, sheet.height() / 2);
    if (m_wrapUp->pos() != place) m_wrapUp->move(place);
}

void RootView::followSignIn() {
    if (!AppState::shared().showYouTubeSignIn()) {
        if (m_signIn) m_signIn->reject();
        return;
    }
    // Asked for from Settings, the sheet opens over Settings, the study window staying where it is.
    QWidget* active = QApplication::activeWindow();
    QWidget* host = active && active != window() && active->windowType() == Qt::Window ? active : window();
    if (m_signIn || !host->isVisible()) return;
    m_signIn = new YouTubeSignInSheet(host);
    if (host != window()) applyAccentTint(m_signIn);
    m_signIn->setAttribute(Qt::WA_DeleteOnClose);
    m_signIn->setWindowModality(Qt::WindowModal);
    connect(m_signIn, &QDialog::finished, this, [] { AppState::shared().setShowYouTubeSignIn(false); });
    // Closing Settings takes the sheet along.
    connect(m_signIn, &QObject::destroyed, this, [] { AppState::shared().setShowYouTubeSignIn(false); });
    m_signIn->open();
}
