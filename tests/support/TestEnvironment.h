#pragma once

#include "support/TestEnvironment.h"
#include <QApplication>
#include <QtTest>

namespace QuillmereTest {

// Points the data folder (QUILLMERE_HOME), settings, data and cache folders of this process at a new
// private folder below the system's temporary folder, whatever the environment said, so that a test
// program run by hand never reads or writes a learner's data. Call it before the application object
// exists. The folder is removed when the process exits normally. Without a session bus in the
// environment, none is started either.
void isolateEnvironment();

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
