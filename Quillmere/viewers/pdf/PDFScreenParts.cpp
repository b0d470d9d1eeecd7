/*
 * Builds the icons, labels, muted colour and placeholder view shared by PDF screen widgets;
 * unavailableView uses plainLabel for both of its texts and secondaryColor for the description.
 */
#include "viewers/pdf/PDFScreenParts.h"

#include "app/Icons.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

QIcon pdfScreenIcon(const QString& symbol, const QString& freedesktop) {
    const QIcon mapped = symbolIcon(symbol);
    // fromTheme gives a null icon when the theme lacks the name too, so the result can still be
    // null.
    return mapped.isNull() ? QIcon::fromTheme(freedesktop) : mapped;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel's default format guesses, and would render a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor secondaryColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QWidget* unavailableView(const QString& title, const QIcon& icon, const QString& description,
                         QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    // This stretch and the one after the description share the spare height, which keeps the group
    // vertically centred.
    layout->addStretch();
    auto* image = new QLabel(view);
    image->setPixmap(icon.pixmap(48, 48));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    QLabel* heading = plainLabel(title, view);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    QLabel* text = plainLabel(description, view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // Changing a copy of the palette limits the muted colour to this label; the heading keeps the
    // normal one.
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, secondaryColor(pal));
    text->setPalette(pal);
    layout->addWidget(text);
    layout->addStretch();
    return view;
}
