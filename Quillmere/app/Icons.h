#pragma once

#include <QIcon>
#include <QString>

// The icon for a symbol name of the design ("lock.fill", "camera.viewfinder"), from the freedesktop
// icon theme (Adwaita is installed as the fallback).
QIcon symbolIcon(const QString& symbol);
// The freedesktop icon name a symbol maps to; empty when it has none.
QString freedesktopIconName(const QString& symbol);
