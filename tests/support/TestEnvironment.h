#pragma once

#include "support/TestEnvironment.h"
#include <QApplication>
#include <QtTest>

namespace QuillmereTest {

// Points the data folder (QUILLMERE_HOME), settings, data and cache folders of this process at a new
// private folder below the system's temporary folder, whatever the environment said, so that a test
// program run by hand never reads or writes a learner's data. Call it before the application object
// exists. The folder is removed when the process exits normally. Without a session bus in the
// environment, it starts one of its own in the folder, ended with the process.
void isolateEnvironment();
// The private folder of isolateEnvironment() (made now when it has not run yet). The system's temporary
// folder (TMPDIR) of this process points inside it too.
QString privateDir();
// Where screenshots go: $QUILLMERE_SCREENSHOT_DIR when set (a folder that outlives the run), else a
// folder in privateDir().
QString screenshotDir();
QString screenshotPath(const QString& name);
// The bytes of a file below tests/fixtures ("web/article.html"), empty when it cannot be read.
QByteArray fixture(const QString& relativePath);
// The arguments for QTest::qExec: as given, or, when QUILLMERE_TEST_SHARD is "k/n" and no test function
// is named, every n-th test function of test starting at the k-th (k from 0), so that n processes
// share a long program's functions between them.
QStringList shardArguments(const QObject& test, int argc, char** argv);

} // namespace QuillmereTest

// QTEST_MAIN and QTEST_GUILESS_MAIN with a private environment.
#define QUILLMERE_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char** argv) {                                                                        \
        QuillmereTest::isolateEnvironment();                                                                 \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#define QUILLMERE_TEST_GUILESS_MAIN(TestObject)                                                              \
    int main(int argc, char** argv) {                                                                        \
        QuillmereTest::isolateEnvironment();                                                                 \
        QCoreApplication app(argc, argv);                                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
