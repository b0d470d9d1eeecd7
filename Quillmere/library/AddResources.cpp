/*
 * Turns files, links and clipboard text into library resources and reports the result in a toast.
 * The menu route checks the lock, asks for files and hands them to the same import that dropped
 * links go through. The import skips an item it can't use and carries on, so one bad file doesn't
 * stop the rest. Only successes are counted, and the count picks the wording of the toast.
 */
#include "library/AddResources.h"

#include "app/AppState.h"
#include "focus/FocusEngine.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/URLImport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>

namespace {
// The local static is built on first use and starts empty, which makes pickPDFs() show the real
// dialog.
std::function<QList<QUrl>()>& pickerOverride() {
    static std::function<QList<QUrl>()> picker;
    return picker;
}

QList<QUrl> pickPDFs() {
    if (pickerOverride()) return pickerOverride()();
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Choose PDFs to add to your Library"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("PDF documents (*.pdf *.PDF)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedUrls();
}
} // namespace

void setPDFPickerForTesting(std::function<QList<QUrl>()> picker) {
    pickerOverride() = std::move(picker);
}

int addToLibrary(const QList<QUrl>& urls) {
    ModelContext* context = mainContext();
    if (!context) return 0;
    int added = 0;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            // The extension is compared in lower case, so "Notes.PDF" passes. The title comes from
            // completeBaseName(), which cuts only the last suffix: "week.2.pdf" becomes "week.2".
            const QFileInfo info(url.toLocalFile());
            if (info.suffix().toLower() != QLatin1String("pdf")) continue;
            const QString name = copyPDFIntoLibrary(info.filePath());
            if (name.isEmpty()) continue;
            auto* resource = new Resource(info.completeBaseName(), ResourceKind::pdf);
            resource->setFileName(name);
            // A resource the context did not take still belongs to this function and must be
            // deleted here.
            if (!context->insert(resource)) {
                delete resource;
                continue;
            }
            ++added;
        } else if (makeResource(url.toString(QUrl::FullyEncoded), context)) {
            ++added;
        }
    }
    // With nothing added there is no toast; the caller has only the returned 0 to go by.
    if (added == 1)
        AppState::shared().showToast(QStringLiteral("Added to Library"), QStringLiteral("plus.circle.fill"));
    else if (added > 1)
        AppState::shared().showToast(QStringLiteral("Added %1 resources").arg(added),
                                     QStringLiteral("plus.circle.fill"));
    return added;
}

void addPDFs() {
    if (FocusEngine::shared().isLocked()) {
        AppState::shared().showToast(QStringLiteral("The Library is hidden during Lock"),
                                     QStringLiteral("lock.fill"));
        return;
    }
    const QList<QUrl> chosen = pickPDFs();
    if (!chosen.isEmpty()) addToLibrary(chosen);
}

void addFromPasteboard() {
    const QString text = QApplication::clipboard()->text();
    // A null string means the clipboard holds no text at all, such as an image.
    if (text.isNull()) return;
    if (makeResource(text, mainContext()))
        AppState::shared().showToast(QStringLiteral("Added to Library"), QStringLiteral("plus.circle.fill"));
}
