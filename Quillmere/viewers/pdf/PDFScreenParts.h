#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QPalette;
class QWidget;

// Small pieces the PDF screen, its capsule and its outline popover are made of.

// The icon for a symbol name, else the freedesktop icon of that name.
QIcon pdfScreenIcon(const QString& symbol, const QString& freedesktop);
// A label that shows text as it is (no rich text).
QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);
// The secondary text colour of a palette.
QColor secondaryColor(const QPalette& palette);
// A placeholder for something that cannot be shown: a symbol, a title and a line of text.
QWidget* unavailableView(const QString& title, const QIcon& icon, const QString& description,
                         QWidget* parent = nullptr);
