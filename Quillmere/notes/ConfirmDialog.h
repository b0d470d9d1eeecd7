#pragma once

#include <QString>

#include <functional>

class QWidget;

// The message of every destructive confirmation.
QString cannotBeUndoneMessage();

// Asks to confirm a destructive action: the title, the message, one destructive button named action and
// Cancel. True only when the action was chosen.
bool confirmDestructive(QWidget* parent, const QString& title, const QString& message, const QString& action);

// Seam for tests: answers in place of the dialog (receives the title and message); empty restores it.
void setConfirmHandlerForTesting(std::function<bool(const QString& title, const QString& message)> handler);
