/*
 * Builds a black panel once, in its constructor, with a padlock, a larger title and a dimmer hint
 * centred as one column, and handles no events of its own.
 */
#include "focus/LockCoverView.h"

#include "app/Icons.h"

#include <QLabel>
#include <QVBoxLayout>

LockCoverView::LockCoverView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lockCover"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, QColor(255, 255, 255, 217));
    setPalette(black);
    // As a child widget it would otherwise leave its background to the parent, and the black
    // Window colour would not show.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the middle.
    column->addStretch(1);
    auto* lock = new QLabel(this);
    lock->setPixmap(symbolPixmap(QStringLiteral("lock.fill"), 34, black.color(QPalette::WindowText)));
    lock->setAlignment(Qt::AlignCenter);
    column->addWidget(lock);
    auto* title = new QLabel(QStringLiteral("Locked"), this);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Hold End Focus in Quillmere to leave"), this);
    QPalette secondary = black;
    secondary.setColor(QPalette::WindowText, QColor(255, 255, 255, 140));
    hint->setPalette(secondary);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch(1);
}
