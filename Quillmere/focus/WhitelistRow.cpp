/*
 * Builds one selectable row from a preset, or from nullptr for the built-in choice, entirely in
 * the constructor. Title, caption, icons and selection are fixed from then on, so a changed preset
 * or selection needs a new row. Afterwards the row only paints its highlight and reports left
 * clicks through the callback.
 */
#include "focus/WhitelistRow.h"

#include "app/Formatters.h"
#include "app/Icons.h"
#include "model/Models.h"
#include "platform/AppInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

WhitelistRow::WhitelistRow(WhitelistPreset* preset, bool selected, std::function<void()> onClick,
                           QWidget* parent)
    : QWidget(parent), m_onClick(std::move(onClick)), m_selected(selected) {
    setObjectName(QStringLiteral("whitelistRow"));
    setCursor(Qt::PointingHandCursor);
    // Ids that AppInfo does not resolve are left out, so a preset with none resolved gets the same
    // caption as an empty one.
    QList<AppInfo> apps;
    if (preset) {
        for (const QString& id : preset->bundleIDs())
            if (auto info = AppInfo::forBundleID(id)) apps.append(*info);
    }
    m_title = preset ? preset->name() : QStringLiteral("Quillmere only");
    m_caption = !preset          ? QStringLiteral("Every other app is shielded")
                : apps.isEmpty() ? QStringLiteral("No apps yet")
                                 : QString();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto* mark = new QLabel(this);
    mark->setPixmap(QIcon::fromTheme(selected ? QStringLiteral("radio-checked-symbolic")
                                              : QStringLiteral("radio-symbolic"))
                        .pixmap(16, 16));
    // Disabling the label dims the mark of a row that is not selected.
    mark->setEnabled(selected);
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QLabel(m_title, this);
    title->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    if (!m_caption.isEmpty()) {
        auto* caption = new QLabel(m_caption, this);
        caption->setForegroundRole(QPalette::PlaceholderText);
        QFont f = caption->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        caption->setFont(f);
        texts->addWidget(caption);
    }
    row->addLayout(texts);
    row->addStretch(1);
    auto* icons = new QHBoxLayout;
    // Negative spacing overlaps the icons by 4 px: six icons of 20 px take 6 * 20 - 5 * 4 = 100
    // px.
    icons->setSpacing(-4);
    for (const AppInfo& app : apps.mid(0, maxIcons)) {
        auto* icon = new QLabel(this);
        icon->setPixmap(app.icon().pixmap(20, 20));
        icon->setToolTip(app.name);
        icons->addWidget(icon);
        ++m_icons;
    }
    row->addLayout(icons);
}

void WhitelistRow::paintEvent(QPaintEvent*) {
    if (!m_selected) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = accentNSColor();
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void WhitelistRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the row and released outside does nothing, which lets the user back out.
    // The last test matters because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}
