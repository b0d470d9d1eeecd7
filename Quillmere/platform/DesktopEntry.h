#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One installed application's desktop entry (freedesktop Desktop Entry files). Only the keys that name and
// show an application are read: Name (with its Name[ll_CC] and Name[ll] forms), Icon, Type, Hidden,
// TryExec, StartupWMClass, and of Exec only its program's file name, to tell which windows are the
// application's. Nothing here is ever run: these files come from folders the user can write.
struct DesktopEntry {
    QString id;   // the desktop id: the path below "applications/" with '/' as '-', without ".desktop"
    QString path; // the file read
    QString name; // in the current locale where the entry has it
    QString icon; // a theme icon name or an absolute path
    QString type;
    QString tryExec;
    QString startupWMClass;
    QString execName; // "gnome-tetravex" for Exec=/usr/bin/gnome-tetravex %U; empty when there is none
    bool hidden = false;

    // Type Application, not Hidden, and its TryExec program (when it names one) is installed.
    bool isInstalledApplication() const;

    // Files larger than this are not entries and are not read.
    static constexpr qint64 maxFileBytes = 256 * 1024;

    // Reads one file; nothing when it cannot be read or has no [Desktop Entry] group. locale: the
    // ll_CC form ("de_DE"), empty for the system's.
    static std::optional<DesktopEntry> read(const QString& path, const QString& id,
                                            const QString& locale = QString());
    // The entry of a desktop id as the desktop finds it: the first applications folder of
    // $XDG_DATA_HOME, then each of $XDG_DATA_DIRS, that has it.
    static std::optional<DesktopEntry> find(const QString& id);
    // Every entry the desktop knows, one per id (the first found wins), in id order.
    static QList<DesktopEntry> all();
    // The applications folders searched, most important first.
    static QStringList applicationDirs();
};
