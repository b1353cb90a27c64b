#include "engine/HotkeyMonitor.h"
#include "linux/EvdevKeySource.h"
#include "support/FakeClock.h"
#include "support/FedKeyboard.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace wendle;

// The program's monitor reads the keyboards through evdev, at the paths the environment names.
TEST(HotkeyMonitorOverEvdev, HoldsAKeyboardTheEnvironmentNames)
{
    test::FakeClock clock;
    test::ScopedDefaults defaults;
    QTemporaryDir dir;
    test::FedKeyboard a(dir.filePath(QStringLiteral("a")));
    test::FedKeyboard b(dir.filePath(QStringLiteral("b")));
    a.plug();
    b.plug();
    std::optional<test::ScopedEnvironment> devices(std::in_place, "WENDLE_INPUT_DEVICES",
                                                   QFile::encodeName(a.path() + u':' + b.path()));
    HotkeyMonitor monitor(std::make_unique<EvdevKeySource>());
    devices.reset(); // read when the monitor is made
    monitor.start();
    EXPECT_EQ(monitor.permission(), HotkeyPermission::granted);
    b.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor.isHolding(); }));
    b.fn(0);
    ASSERT_TRUE(test::spinUntil([&] { return !monitor.isHolding(); }));
    EXPECT_EQ(monitor.releaseCount(), 1);
}
