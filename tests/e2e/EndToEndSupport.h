#pragma once

#include "core/Shared.h"
#include "core/UserDefaults.h"
#include "support/TestSupport.h"
#include "windows/LinuxServices.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace wendle::test {

// The program's own services, but for the settings: the shared engine objects live until the
// process ends and keep reading the settings store they were made with, so this one outlives
// them too.
inline UserDefaults &installProgramServices()
{
    installLinuxServices();
    static auto *store = new UserDefaults;
    static Shared<UserDefaults>::Override useStore(*store);
    return *store;
}

// Plays synthetic speech into the sound server, where the microphone hears it. Call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void speakIntoMicrophone(const QString &words)
{
    using namespace std::chrono_literals;
    QProcess speech;
    speech.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("espeak-ng --stdout \"$0\" | paplay"), words});
    ASSERT_TRUE(spinUntil([&] { return speech.state() == QProcess::NotRunning; }, 20s));
    ASSERT_EQ(speech.exitCode(), 0) << speech.readAllStandardError().constData();
    spinFor(200ms); // the tail of the speech through the loopback
}

} // namespace wendle::test
