/*
 * Brings the program up in a fixed order: process-wide preparation, a check for a display, the
 * claim on the data folder, the store, then the event loop. With a display, the store is opened
 * only after the claim is won, so a launch that hands its request over ends without opening it. A
 * start that fails ends with code 1, and its message goes to stderr.
 */
#include "model/DataFolder.h"
#include "model/Store.h"
#include "platform/FreedMemory.h"
#include "platform/SingleInstance.h"
#include "platform/WebProfile.h"
#include "shell/AppDelegate.h"
#include "shell/QuillmereApp.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

namespace {
// QT_QPA_PLATFORM counts as a display, so a run set to the offscreen platform passes without any
// screen.
bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void setIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

// Tells the learner why Quillmere cannot start: on stderr, and in a box when there is a screen.
int startFailed(const QString& message, bool gui) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // The offscreen platform has no one to close the box.
    if (gui && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmere"), message);
        // Keeps characters such as < in the message from being read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return 1;
}

int storeFailed(bool gui) {
    return startFailed(QStringLiteral("Could not open the Quillmere store: ") + sharedContainerError(), gui);
}
} // namespace

int main(int argc, char** argv) {
    shareMemoryHeaps();
    prepareWebEngine();
    setIdentity();
    // QApplication aborts the process when it finds no display to connect to, so this path makes
    // only a QCoreApplication.
    if (!haveDisplay()) {
        QCoreApplication core(argc, argv);
        if (!sharedContainer()) return storeFailed(false);
        std::fprintf(stderr, "Quillmere needs a graphical display.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmere"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // One instance per data folder: a second launch hands its request over and ends.
    LocalSingleInstance instance(dataFolderURL());
    switch (instance.claim(app.arguments().mid(1))) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Refused:
        return startFailed(instance.refusal(), true);
    case SingleInstance::Claim::First:
        break;
    }
    if (!sharedContainer()) return storeFailed(true);
    QuillmereApp quillmere;
    quillmere.acceptRequestsFrom(&instance);
    const int code = app.exec();
    // A nonzero code from the event loop wins; after a 0 the delegate's own code is the result.
    return code != 0 ? code : quillmere.delegate()->exitCode();
}
