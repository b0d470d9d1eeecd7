#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The icon for a symbol name of the design ("lock.fill", "camera.viewfinder"), from the freedesktop
// icon theme (Adwaita is installed as the fallback).
QIcon symbolIcon(const QString& symbol);
// A symbol drawn in one colour (the symbolic icons are monochrome), size × size points.
QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color);
// The freedesktop icon name a symbol maps to; empty when it has none.
QString freedesktopIconName(const QString& symbol);

// The application's own icon: the installed theme icon "quillmere", else the one built in.
QIcon appIcon();
