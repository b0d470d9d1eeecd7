/*
 * Lays out an icon, a title and a description in the middle of the widget, with optional buttons
 * below them. The stretches at the top and bottom share the spare height and so centre the
 * content. addAction relies on the bottom stretch being the last item in the layout.
 */
#include "notes/EmptyStateView.h"

#include "app/Icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title, const QString& description,
                               QWidget* parent)
    : QWidget(parent), m_title(title), m_description(description) {
    setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    layout->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(symbol).pixmap(36, 36));
    icon->setAlignment(Qt::AlignCenter);
    // A disabled label draws its pixmap greyed, which mutes the icon.
    icon->setEnabled(false);
    layout->addWidget(icon);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("emptyStateTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* text = new QLabel(description, this);
    text->setObjectName(QStringLiteral("emptyStateDescription"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    text->setPalette(p);
    layout->addWidget(text);
    layout->addStretch();
}

QPushButton* EmptyStateView::addAction(const QString& title) {
    auto* button = new QPushButton(title, this);
    button->setObjectName(QStringLiteral("emptyStateAction"));
    // The cast holds because the constructor installs a QVBoxLayout; another kind of layout there
    // would break it.
    auto* box = static_cast<QVBoxLayout*>(layout());
    // The layout starts with five items, so the first button goes in at index 4, just above the
    // bottom stretch. A second one goes in at 5, below the first.
    box->insertWidget(box->count() - 1, button, 0, Qt::AlignHCenter);
    // The view owns the button; the caller gets it to connect its clicked signal.
    return button;
}
