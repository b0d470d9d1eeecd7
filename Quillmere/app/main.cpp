/*
 * Shows one label window and runs the Qt event loop until the application quits.
 */
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Quillmere"));
    window.setWindowTitle(QStringLiteral("Quillmere"));
    window.resize(1180, 780);
    window.show();
    return app.exec();
}
