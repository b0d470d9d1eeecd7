/*
 * Shows match navigation, search status and the page number in one row over a painted panel. The
 * constructor creates all the widgets once and leaves the labels empty; refresh then only switches
 * their visibility and text from the controller's current state. Nothing here listens to the
 * controller, so refresh has to be called again after its search or page state changes.
 */
#include "viewers/pdf/PDFStatusCapsule.h"

#include "app/Formatters.h"
#include "viewers/pdf/PDFController.h"
#include "viewers/pdf/PDFScreenParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

QFrame* capsuleSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(12);
    return line;
}

} // namespace

PDFStatusCapsule::PDFStatusCapsule(QWidget* parent) : QWidget(parent) {
    // Keeps Qt from filling the background, so what lies behind stays visible wherever paintEvent
    // does not cover it.
    setAttribute(Qt::WA_TranslucentBackground);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    // Child widgets inherit this font, so a 10 pt font gives 8.5 pt labels throughout the capsule.
    setFont(caption);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    auto makeButton = [this](const QString& title, const QIcon& icon) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIcon(icon);
        b->setIconSize(QSize(14, 14));
        // Only the icon is drawn, so the title reaches the user through the tooltip and the
        // accessible name.
        b->setText(title);
        b->setAccessibleName(title);
        b->setToolTip(title);
        return b;
    };
    m_previous = makeButton(QStringLiteral("Previous match"),
                            pdfScreenIcon(QStringLiteral("chevron.up"), QStringLiteral("go-up-symbolic")));
    m_counter = plainLabel(QString(), this);
    m_next = makeButton(QStringLiteral("Next match"),
                        pdfScreenIcon(QStringLiteral("chevron.down"), QStringLiteral("go-down-symbolic")));
    m_matchSeparator = capsuleSeparator(this);
    m_status = plainLabel(QString(), this);
    m_statusSeparator = capsuleSeparator(this);
    m_page = plainLabel(QString(), this);
    QPalette secondary = m_status->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(secondary));
    m_status->setPalette(secondary);
    m_page->setPalette(secondary);
    // List order is the order on screen, from left to right.
    for (QWidget* w :
         {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_counter), static_cast<QWidget*>(m_next),
          static_cast<QWidget*>(m_matchSeparator), static_cast<QWidget*>(m_status),
          static_cast<QWidget*>(m_statusSeparator), static_cast<QWidget*>(m_page)})
        row->addWidget(w, 0, Qt::AlignVCenter);
}

// A null controller is accepted: it counts as no results, no search and no pages, which hides the
// capsule.
void PDFStatusCapsule::refresh(const PDFController* controller, const QString& query) {
    const bool hasResults = controller && !controller->searchResults().isEmpty();
    // The separator belongs to the match group and hides with it, so no stray line is left at the
    // row's start.
    for (QWidget* w : {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_counter),
                       static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_matchSeparator)})
        w->setVisible(hasResults);
    if (hasResults) {
        // searchIndex counts from zero: index 0 among 12 results reads "1 of 12".
        m_counter->setText(QStringLiteral("%1 of %2")
                               .arg(controller->searchIndex() + 1)
                               .arg(controller->searchResults().size()));
    }
    // While a search runs its matches show as they come, with "Searching…" until it ends.
    const bool searching = controller && controller->searching();
    // A finished search with results needs no status. Without results, a non-empty query shows
    // either "No matches" or the hint to press Return, depending on noMatches.
    const bool showStatus = searching || (!hasResults && !query.isEmpty());
    m_status->setVisible(showStatus);
    m_statusSeparator->setVisible(showStatus);
    if (showStatus) {
        m_status->setText(searching                               ? QStringLiteral("Searching…")
                          : controller && controller->noMatches() ? QStringLiteral("No matches")
                                                                  : QStringLiteral("Press Return to search"));
    }
    const int count = controller ? controller->pageCount() : 0;
    // pageIndex also counts from zero, so index 4 of 20 pages reads "5 / 20". With no pages the
    // text becomes "1 / 0", but the capsule is then hidden.
    m_page->setText(QStringLiteral("%1 / %2").arg((controller ? controller->pageIndex() : 0) + 1).arg(count));
    // Fully transparent while no document is shown.
    setVisible(count > 0);
    // Hidden groups and changed texts alter the width the row needs. This resizes the capsule to
    // fit but keeps its top-left corner, so centring it again is up to the caller.
    adjustSize();
}

void PDFStatusCapsule::paintEvent(QPaintEvent*) {
    // A widget paints before its children, so the panel ends up behind the labels and buttons.
    paintFloatingPanel(this, -1, 0.92);
}
