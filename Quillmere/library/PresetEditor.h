#pragma once

#include "platform/AppInfo.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QLabel;
class QPushButton;
class QToolButton;
class WhitelistPreset;

// Edits one whitelist preset: its name and the applications allowed during Focus Mode, added from desktop
// entries picked in a file dialog or from the applications now running.
class PresetEditor : public QWidget {
    Q_OBJECT
public:
    explicit PresetEditor(QWidget* parent = nullptr);
    void setPreset(WhitelistPreset* preset);
    WhitelistPreset* preset() const { return m_preset; }

    // The preset's applications, by name (case-insensitive, stable).
    static QList<AppInfo> appsOf(const QStringList& bundleIDs);
    QList<AppInfo> apps() const;
    // Running applications with a regular window, without this one and those already listed.
    QList<AppInfo> runningApps() const;
    void remove(const QString& bundleID);
    void addRunningApp(const QString& bundleID);
    // Adds the applications of picked desktop entry files: each file that is a valid application entry
    // gives its desktop id (from its path); others are skipped. Exec is never read.
    void addDesktopEntries(const QStringList& paths);
    void addAppsFromPanel();
    // Sorted by name, case-insensitively, equal names keeping their order.
    static void sortByName(QList<AppInfo>& apps);
    // The desktop id of an entry file: the path below an "applications" folder with '/' as '-', else
    // its file name, without ".desktop".
    static QString desktopIdForPath(const QString& path);

    // Where running applications come from; the X11 resolver unless a test replaces it.
    std::function<QList<AppInfo>()> runningSource;

    QLineEdit* nameField() const { return m_name; }
    QListWidget* appList() const { return m_apps; }
    QToolButton* runningMenuButton() const { return m_running; }

private:
    void refresh();
    void store(const QStringList& ids);
    QPointer<WhitelistPreset> m_preset;
    QLineEdit* m_name;
    QListWidget* m_apps;
    QLabel* m_empty;
    QPushButton* m_addApp;
    QToolButton* m_running;
};
