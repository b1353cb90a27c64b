#include "core/ActiveWindow.h"
#include "core/Clock.h"
#include "core/CompositorBlur.h"
#include "core/HttpClient.h"
#include "core/Shared.h"
#include "core/UserDefaults.h"
#include "core/WorkspaceMover.h"
#ifdef WENDLE_TEST_DESKTOP
#include "linux/DisplayPlatform.h"
#include "linux/X11ActiveWindow.h"
#include "linux/X11CompositorBlur.h"
#include "linux/X11WorkspaceMover.h"
#endif

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test runs with an application object, as the program does: the event loop drives the
// coroutines, timers and platform services under test.
int main(int argc, char *argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // The settings file, the models and every other file below the user's config, data and cache
    // folders go to ~/.qttest instead, so that a test binary started by hand, outside the test
    // services, never reads or writes the user's own (a test that forgets its ScopedDefaults
    // would otherwise write ~/.config/wendle/defaults.json).
    QStandardPaths::setTestModeEnabled(true);
    // Without a display (listing tests at build time, say) render offscreen; the test script
    // provides an X server for the tests that need one.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef WENDLE_TEST_DESKTOP
    // The tests run on the platform the program picks (on a Wayland session of
    // tools/wayland-session.sh too) and with its X11 settings, so that they meet what its users
    // meet.
    wendle::applyDisplayPlatform(wendle::chooseDisplayPlatform(wendle::DisplayEnvironment::current()));
#endif
    QApplication app(argc, argv);
#ifdef WENDLE_TEST_DESKTOP
    wendle::enlargeDisplaySendBuffer();
#endif
    // The program's own services that need nothing of the desktop run as in the program: the
    // system clock (FakeClock overrides it), the HTTP client, and the settings file, which the
    // test script keeps in a home folder of the run (ScopedDefaults overrides it). Every desktop
    // service a test reaches it puts in place itself, with Shared<T>::Override, or the test
    // fails on the missing instance.
    using namespace wendle;
    Shared<Clock>::setFactory([] { return std::make_unique<SystemClock>(); });
    Shared<HttpClient>::setFactory([] { return std::make_unique<HttpClient>(); });
    Shared<UserDefaults>::setFactory(
        [] { return std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath()); });
#ifdef WENDLE_TEST_DESKTOP
    // Whether the display blurs behind translucent windows: the views ask it as they are
    // drawn, and the test display's answer (none) is the one every view test expects.
    Shared<CompositorBlur>::setFactory([] { return std::make_unique<X11CompositorBlur>(); });
    // Where the pill goes: the test display's own answer, or a test's override.
    Shared<ActiveWindow>::setFactory([] { return std::make_unique<X11ActiveWindow>(); });
    // Likewise the workspace a window is fetched to when shown again: the test display's
    // window manager has workspaces, an offscreen display none.
    Shared<WorkspaceMover>::setFactory([] { return std::make_unique<X11WorkspaceMover>(); });
#endif
    return RUN_ALL_TESTS();
}
