#pragma once

// The main() of every GUI test: the kit's environment first, then the
// application object, then the test class; once the test object is gone, the
// kit's count of what is still alive.

#include "tests/kit/testenvironment.h"

// Qt
#include <QApplication>
#include <QtTest>

#define TAVELO_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        testkit::TestEnvironment::Prepare();                                                                           \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                    \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        testkit::TestEnvironment::AfterApplication();                                                                  \
        int result = 0;                                                                                                \
        {                                                                                                              \
            TestClass tc;                                                                                              \
            QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
            result = QTest::qExec(&tc, argc, argv);                                                                    \
        }                                                                                                              \
        return testkit::TestEnvironment::Finish(result);                                                               \
    }
