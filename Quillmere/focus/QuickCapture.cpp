#include "focus/QuickCapture.h"

#include "app/AppState.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

QuickCapture& QuickCapture::shared() {
    static QuickCapture* capture = new QuickCapture;
    return *capture;
}

void QuickCapture::show() {
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Quick Capture"));
    auto* layout = new QHBoxLayout(window);
    auto* field = new QLineEdit(window);
    field->setPlaceholderText(QStringLiteral("Park a thought…"));
    field->setMinimumWidth(360);
    auto* thought = new QPushButton(QStringLiteral("Thought"), window);
    auto* lookup = new QPushButton(QStringLiteral("Lookup"), window);
    layout->addWidget(field);
    layout->addWidget(thought);
    layout->addWidget(lookup);
    auto park = [this, field](CaptureKind kind) {
        if (AppState::shared().capture(field->text(), kind)) close();
    };
    QObject::connect(field, &QLineEdit::returnPressed, window, [park] { park(CaptureKind::thought); });
    QObject::connect(thought, &QPushButton::clicked, window, [park] { park(CaptureKind::thought); });
    QObject::connect(lookup, &QPushButton::clicked, window, [park] { park(CaptureKind::lookup); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(esc, &QShortcut::activated, window, [this] { close(); });
    panel = window;
    window->show();
    window->raise();
    window->activateWindow();
    field->setFocus();
}

void QuickCapture::close() {
    if (panel) panel->close();
    panel = nullptr;
}

void showQuickCapture() {
    QuickCapture::shared().show();
}
