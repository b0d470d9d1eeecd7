#pragma once

#include <QString>
#include <QVariant>
#include <QWebEngineScript>

class QWebEnginePage;

namespace QuillmereTest {

// Runs script in the page's given world and waits for its value (an invalid QVariant when none comes
// within timeoutMs or there is no page).
QVariant runScript(QWebEnginePage* page, const QString& script, quint32 world, int timeoutMs = 20000);

} // namespace QuillmereTest
