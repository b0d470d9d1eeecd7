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
#include <QThreadPool>

#include <optional>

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

namespace {

// Copies run one at a time, in the order asked, on a thread of their own: reading a file can take long
// (a large PDF, a slow or hung disk) and must never hold the window. Never destroyed, so quitting does
// not wait for a copy.
QThreadPool& copyThread() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

struct PDFToCopy {
    QString path;
    QString title;
};

void toastAdded(int added, const QStringList& unnamed) {
    AppState& app = AppState::shared();
    if (unnamed.size() == 1)
        app.showToast(QStringLiteral("“%1” was not added: its name is not valid UTF-8").arg(unnamed.first()),
                      QStringLiteral("exclamationmark.triangle.fill"));
    else if (unnamed.size() > 1)
        app.showToast(
            QStringLiteral("%1 files were not added: their names are not valid UTF-8").arg(unnamed.size()),
            QStringLiteral("exclamationmark.triangle.fill"));
    else if (added == 1)
        app.showToast(QStringLiteral("Added to Library"), QStringLiteral("plus.circle.fill"));
    else if (added > 1)
        app.showToast(QStringLiteral("Added %1 resources").arg(added), QStringLiteral("plus.circle.fill"));
}

// The file's name as the system holds it, when that is not UTF-8 (Qt would turn it into another name);
// shown with its undecodable bytes replaced.
std::optional<QString> undecodableName(const QUrl& url) {
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (QByteArrayView(path).isValidUtf8()) return std::nullopt;
    return QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1));
}

// On the main thread once the copies are done: a resource per PDF copied, in the order given.
void insertCopied(const QList<std::pair<QString, QString>>& copied, int linksAdded,
                  const QStringList& unnamed) {
    ModelContext* context = mainContext();
    int added = linksAdded;
    for (const auto& [title, name] : copied) {
        auto* resource = new Resource(title, ResourceKind::pdf);
        resource->setFileName(name);
        if (!context || !context->insert(resource)) {
            delete resource;
            continue; // the copy is left to the launch sweep
        }
        ++added;
    }
    toastAdded(added, unnamed);
}

} // namespace

int addToLibrary(const QList<QUrl>& urls) {
    ModelContext* context = mainContext();
    if (!context) return 0;
    int linksAdded = 0;
    QList<PDFToCopy> pdfs;
    QStringList unnamed;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            const QFileInfo info(url.toLocalFile());
            if (info.suffix().toLower() != QLatin1String("pdf")) continue;
            if (const auto name = undecodableName(url)) {
                unnamed.append(*name);
                continue;
            }
            // Only regular files: a named pipe or a device would never end reading.
            if (!info.isFile()) continue;
            pdfs.append({info.filePath(), info.completeBaseName()});
        } else if (makeResource(url.toString(QUrl::FullyEncoded), context)) {
            ++linksAdded;
        }
    }
    if (pdfs.isEmpty()) {
        toastAdded(linksAdded, unnamed);
        return linksAdded;
    }
    // Taken here: the first use makes the app state, which must live on the main thread.
    QObject* mainThread = &AppState::shared();
    copyThread().start([pdfs, linksAdded, unnamed, mainThread] {
        QList<std::pair<QString, QString>> copied;
        for (const PDFToCopy& pdf : pdfs) {
            const QString name = copyPDFIntoLibrary(pdf.path);
            if (!name.isEmpty()) copied.append({pdf.title, name});
        }
        QMetaObject::invokeMethod(
            mainThread, [copied, linksAdded, unnamed] { insertCopied(copied, linksAdded, unnamed); },
            Qt::QueuedConnection);
    });
    return linksAdded + int(pdfs.size());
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
