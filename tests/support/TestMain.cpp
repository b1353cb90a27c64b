#include <QApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

// Every test runs with an application object, as the program does: the event loop drives the
// coroutines, timers and platform services under test.
int main(int argc, char *argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display (listing tests at build time, say) render offscreen; the test script
    // provides an X server for the tests that need one.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
