/*
 * Shows and edits a whitelist preset: a name field writes straight to the preset, and the
 * application rows are rebuilt from the preset's stored ids. Changes to the list pass through
 * store(), which only writes to the preset; the redraw comes back through the preset's changed
 * signal, connected in setPreset(). The preset is held by a QPointer, so the null checks in the
 * methods cover both no preset and one that has been deleted. Ids stay in the order they were
 * added, and sorting applies only to the lists made for display.
 */
#include "library/PresetEditor.h"

#include "app/Icons.h"
#include "model/Models.h"
#include "platform/AppIdentityResolver.h"
#include "platform/DesktopEntry.h"

#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QList<AppInfo> resolvedRunningApps() {
    QList<AppInfo> out;
    AppIdentityResolver resolver;
    for (const AppIdentity& identity : resolver.runningApplications()) {
        // An application without a desktop id has nothing that could be stored in a preset, so it
        // is left out, as is this process itself.
        if (identity.desktopId.isEmpty() || identity.ownProcess) continue;
        if (auto info = AppInfo::forBundleID(identity.desktopId)) out.append(*info);
    }
    return out;
}
} // namespace

PresetEditor::PresetEditor(QWidget* parent) : QWidget(parent), runningSource(resolvedRunningApps) {
    setObjectName(QStringLiteral("presetEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Preset name"));
    // textEdited fires for typing only, not for setText(), so filling the field in refresh() does
    // not write the name back to the preset.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_preset) m_preset->setName(text);
    });
    layout->addWidget(m_name);
    auto* caption = new QLabel(QStringLiteral("Apps allowed during Focus Mode"), this);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    caption->setFont(small);
    caption->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(caption);
    m_apps = new QListWidget(this);
    m_apps->setIconSize(QSize(22, 22));
    layout->addWidget(m_apps, 1);
    m_empty = new QLabel(QStringLiteral("No apps — only Quillmere is available while focusing."), this);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_empty);
    auto* row = new QHBoxLayout;
    m_addApp = new QPushButton(QStringLiteral("Add App…"), this);
    connect(m_addApp, &QPushButton::clicked, this, &PresetEditor::addAppsFromPanel);
    row->addWidget(m_addApp);
    m_running = new QToolButton(this);
    m_running->setText(QStringLiteral("Add Running App"));
    m_running->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_running);
    // The menu is refilled each time it opens, so it reflects what is running and what is listed
    // at that moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const AppInfo& app : runningApps()) {
            // The action fires after the loop has ended, so the lambda keeps its own copy of the
            // id.
            const QString id = app.bundleID;
            menu->addAction(app.icon(), app.name, this, [this, id] { addRunningApp(id); });
        }
    });
    m_running->setMenu(menu);
    row->addWidget(m_running);
    row->addStretch();
    layout->addLayout(row);
    refresh();
}

void PresetEditor::setPreset(WhitelistPreset* preset) {
    // Without this, a preset edited earlier would go on redrawing the editor, and setting the same
    // preset twice would connect it twice.
    if (m_preset) m_preset->disconnect(this);
    m_preset = preset;
    // The name field edits the name itself; only the list of applications redraws the editor.
    if (preset) {
        connect(preset, &Record::changed, this, [this](int field) {
            if (field == WhitelistPreset::BundleIDs) refresh();
        });
    }
    refresh();
}

void PresetEditor::sortByName(QList<AppInfo>& apps) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&](const AppInfo& a, const AppInfo& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

// An id that does not resolve to an application gets no row, but it stays in the preset, since
// nothing here writes the list back.
QList<AppInfo> PresetEditor::appsOf(const QStringList& bundleIDs) {
    QList<AppInfo> apps;
    for (const QString& id : bundleIDs) {
        if (auto info = AppInfo::forBundleID(id)) apps.append(*info);
    }
    sortByName(apps);
    return apps;
}

QList<AppInfo> PresetEditor::apps() const {
    return m_preset ? appsOf(m_preset->bundleIDs()) : QList<AppInfo>();
}

QList<AppInfo> PresetEditor::runningApps() const {
    // Calling an empty std::function would throw, so a cleared source counts as nothing running.
    if (!m_preset || !runningSource) return {};
    const QStringList listed = m_preset->bundleIDs();
    QList<AppInfo> out;
    QStringList seen;
    for (const AppInfo& app : runningSource()) {
        // An application reported more than once is offered once. With "a" listed and the source
        // giving b, a, b, the result is just b.
        if (app.bundleID.isEmpty() || listed.contains(app.bundleID) || seen.contains(app.bundleID) ||
            app.bundleID == QGuiApplication::desktopFileName())
            continue;
        seen.append(app.bundleID);
        out.append(app);
    }
    sortByName(out);
    return out;
}

void PresetEditor::store(const QStringList& ids) {
    if (m_preset) m_preset->setBundleIDs(ids);
}

void PresetEditor::remove(const QString& bundleID) {
    if (!m_preset) return;
    QStringList ids = m_preset->bundleIDs();
    ids.removeAll(bundleID);
    store(ids);
}

// Appends without looking for a duplicate; the menu passes only ids that runningApps() found not
// yet listed.
void PresetEditor::addRunningApp(const QString& bundleID) {
    if (!m_preset || bundleID.isEmpty()) return;
    store(m_preset->bundleIDs() << bundleID);
}

QString PresetEditor::desktopIdForPath(const QString& path) {
    // Cleaning resolves ".." and doubled slashes first, so the folder search and the id do not
    // depend on how the path was written.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString relative = QFileInfo(clean).fileName();
    // The last "applications" folder counts. For "/usr/share/applications/tools/viewer.desktop"
    // the match is at 10, the rest from 24 is "tools/viewer.desktop", and the id becomes
    // "tools-viewer".
    const qsizetype at = clean.lastIndexOf(QStringLiteral("/applications/"));
    if (at >= 0) relative = clean.mid(at + int(qstrlen("/applications/")));
    relative.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (relative.endsWith(QStringLiteral(".desktop"))) relative.chop(8);
    return relative;
}

void PresetEditor::addDesktopEntries(const QStringList& paths) {
    if (!m_preset) return;
    // Works on a copy and stores once at the end, so picking several files makes one change to the
    // preset, and picking only listed or skipped ones makes none.
    QStringList ids = m_preset->bundleIDs();
    for (const QString& path : paths) {
        const QString id = desktopIdForPath(path);
        const auto entry = DesktopEntry::read(path, id);
        if (id.isEmpty() || !entry || entry->type != QLatin1String("Application") || entry->hidden) continue;
        if (!ids.contains(id)) ids.append(id);
    }
    if (ids != m_preset->bundleIDs()) store(ids);
}

void PresetEditor::addAppsFromPanel() {
    const QStringList dirs = DesktopEntry::applicationDirs();
    // The dialog starts in the last of the application directories; cancelling it returns an empty
    // list, which adds nothing.
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Add App"),
                                                            dirs.isEmpty() ? QString() : dirs.last(),
                                                            QStringLiteral("Applications (*.desktop)"));
    if (!paths.isEmpty()) addDesktopEntries(paths);
}

void PresetEditor::refresh() {
    setEnabled(m_preset);
    // Setting the text moves the cursor to the end, so the field is left alone when it already
    // shows the name.
    if (m_preset && m_name->text() != m_preset->name()) m_name->setText(m_preset->name());
    m_apps->clear();
    const QList<AppInfo> list = apps();
    for (const AppInfo& app : list) {
        auto* item = new QListWidgetItem(m_apps);
        auto* row = new QWidget(m_apps);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 4, 2);
        h->setSpacing(8);
        auto* icon = new QLabel(row);
        icon->setPixmap(app.icon().pixmap(22, 22));
        auto* name = new QLabel(row);
        // Keeps a name that contains markup from being rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setText(app.name);
        auto* removeButton = new QToolButton(row);
        removeButton->setIcon(symbolIcon(QStringLiteral("minus.circle")));
        removeButton->setText(QStringLiteral("Remove"));
        removeButton->setToolTip(QStringLiteral("Remove"));
        removeButton->setAccessibleName(QStringLiteral("Remove"));
        removeButton->setAutoRaise(true);
        const QString id = app.bundleID;
        connect(removeButton, &QToolButton::clicked, this, [this, id] { remove(id); });
        h->addWidget(icon);
        h->addWidget(name, 1);
        h->addWidget(removeButton);
        item->setData(Qt::UserRole, app.bundleID);
        // The item has no text or icon of its own, so the row's height has to come from the widget
        // placed on it.
        item->setSizeHint(row->sizeHint());
        m_apps->setItemWidget(item, row);
    }
    m_empty->setVisible(list.isEmpty());
    // With a preset set, this queries runningSource on every redraw, so a slow source would delay
    // each change to the list.
    m_running->setEnabled(!runningApps().isEmpty());
}
