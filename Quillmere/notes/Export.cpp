#include "notes/Export.h"

#include "app/AppState.h"
#include "model/Anchor.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

QString linkifyAnchors(const QString& notes, const Resource* resource) {
    QString out = notes;
    QList<QRegularExpressionMatch> matches;
    auto it = Anchor::tokenRegex().globalMatch(notes);
    while (it.hasNext())
        matches.append(it.next());
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const auto& m = matches[i];
        const auto anchor = Anchor::fromMatch(m, notes);
        if (!anchor || !resource) continue;
        const auto link = resource->link(*anchor);
        if (!link) continue;
        out.replace(m.capturedStart(), m.capturedLength(),
                    QLatin1Char('[') + anchor->label() + QStringLiteral("](") + *link + QLatin1Char(')'));
    }
    return out;
}

QString exportFolderName(const QString& title) {
    QString name;
    for (QChar c : title)
        name += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
                    ? QLatin1Char('-')
                    : c;
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    return cutAtGrapheme(name, 120);
}

QString writeMarkdownExport(const Resource* resource, const QString& folder) {
    if (!resource) return {};
    const QString name = exportFolderName(resource->title());
    QDir root(folder);
    if (!root.mkpath(name)) return {};
    const QString target = root.absoluteFilePath(name);
    if (!QDir(target).mkpath(QStringLiteral("assets"))) return {};
    for (const Snip* snip : resource->snips()) {
        const auto source = snipFilePath(snip->fileName());
        if (!source) continue;
        const QString copy = target + QStringLiteral("/assets/") + snip->fileName();
        QFile::remove(copy);
        QFile::copy(*source, copy);
    }
    QString text = QStringLiteral("# ") + resource->title() + QStringLiteral("\n\n");
    text += linkifyAnchors(resource->notes(), resource);
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    QSaveFile file(target + QLatin1Char('/') + name + QStringLiteral(".md"));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(text.toUtf8());
    if (!file.commit()) return {};
    return target;
}

namespace {
std::function<QString()>& folderPickerOverride() {
    static std::function<QString()> picker;
    return picker;
}
} // namespace

void setExportFolderPickerForTesting(std::function<QString()> picker) {
    folderPickerOverride() = std::move(picker);
}

void exportMarkdown(Resource* resource) {
    if (!resource) return;
    const QString folder =
        folderPickerOverride()
            ? folderPickerOverride()()
            : QFileDialog::getExistingDirectory(QApplication::activeWindow(),
                                                QStringLiteral("Choose a folder for the export"));
    if (folder.isEmpty()) return;
    const QString written = writeMarkdownExport(resource, folder);
    if (written.isEmpty()) {
        AppState::shared().showToast(QStringLiteral("Export failed"),
                                     QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    AppState::shared().showToast(QStringLiteral("Exported Markdown"), QStringLiteral("square.and.arrow.up"));
    AppState::shared().revealInFinder(written,
                                      QStringLiteral("The file manager opens after this Focus Session"));
}
