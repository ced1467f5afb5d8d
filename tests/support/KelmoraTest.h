// A main() for the tests that makes the program's application object.
#pragma once

#include "app/Program.h"
#include "platform/Application.h"

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, with the program's application object and its start-up.
#define KELMORA_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        kelmora::TApplication app(argc, argv);                                                                         \
        kelmora::InitializeApplication();                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
