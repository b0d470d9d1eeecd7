#include "PageScript.h"

#include <QPointer>
#include <QTest>
#include <QWebEnginePage>

#include <memory>
#include <optional>

QVariant QuillmereTest::runScript(QWebEnginePage* page, const QString& script, quint32 world, int timeoutMs) {
    if (!page) return {};
    // The answer may come after a timeout, when this frame is gone: it lands in shared state.
    auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, world, [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs)) return {};
    return **answer;
}
