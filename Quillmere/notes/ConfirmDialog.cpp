/*
 * Asks for a yes or no in a modal box, unless a handler has been set, which then answers at once
 * without any widget being made.
 */
#include "notes/ConfirmDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
std::function<bool(const QString&, const QString&)>& handler() {
    static std::function<bool(const QString&, const QString&)> h;
    return h;
}
} // namespace

QString cannotBeUndoneMessage() {
    return QStringLiteral("This can’t be undone.");
}

bool confirmDestructive(QWidget* parent, const QString& title, const QString& message,
                        const QString& action) {
    if (handler()) return handler()(title, message);
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Cancel, parent);
    // Titles can quote the user's own text, which must not be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(message);
    QPushButton* button = box.addButton(action, QMessageBox::DestructiveRole);
    // Return then cancels, so a stray key press destroys nothing.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == button;
}

void setConfirmHandlerForTesting(std::function<bool(const QString&, const QString&)> h) {
    handler() = std::move(h);
}
