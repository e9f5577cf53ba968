#pragma once

// The main() of every GUI test: the kit's environment first, then the
// application object, then the test class; once the test object is gone, the
// kit's count of what is still alive.

#include "tests/kit/testenvironment.h"
#include "tests/kit/waits.h"

// Qt
#include <QApplication>
#include <QtTest>

// Qt's own waits without a deadline of their own (5 s) wait as long as the kit's.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), testkit::kWaitMs)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), testkit::kWaitMs)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), testkit::kWaitMs)

#define TAVELO_TEST_MAIN(TestClass)                                                                                    \
    TAVELO_TEST_MAIN_PREPARED(TestClass, QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts))

// The same main() with a step of the test's own before the application object
// is made (what the program does there, e.g. WebEngineGraphics::Defer()).
#define TAVELO_TEST_MAIN_PREPARED(TestClass, beforeApplication)                                                        \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        testkit::TestEnvironment::Prepare();                                                                           \
        beforeApplication;                                                                                             \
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
