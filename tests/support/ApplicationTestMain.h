#pragma once

#include "platform/ui/TApplication.h"

#include <QTest>

// A Qt Test main() that runs the tests inside the program's own application object, so the
// global `Application`, its error box and its last-resort exception net are the real ones.
#define MAGAZIN_APPLICATION_TEST_MAIN(TestClass)                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        application.Initialize();                                                                  \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
