#include "model/DataFolder.h"
#include "model/Store.h"
#include "platform/SingleInstance.h"
#include "platform/TextRecognition.h"
#include "platform/WebProfile.h"
#include "shell/QuillmereApp.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

namespace {
bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void setIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

int storeFailed(bool gui) {
    const QString message = QStringLiteral("Could not open the Quillmere store: ") + sharedContainerError();
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // The offscreen platform has no one to close the box.
    if (gui && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmere"), message);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    // Re-runs the process once when the recognition runtime would start more threads than one.
    limitRecognitionThreads(argv);
    prepareWebEngine();
    setIdentity();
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
    SingleInstance instance(dataFolderURL());
    if (!instance.claim(app.arguments().mid(1))) return 0;
    if (!sharedContainer()) return storeFailed(true);
    QuillmereApp quillmere;
    QObject::connect(&instance, &SingleInstance::requestReceived, &quillmere, &QuillmereApp::handleRequest);
    return app.exec();
}
