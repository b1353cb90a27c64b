#include "linux/PulseMicrophonePermission.h"

#include "support/AudioFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace wendle;

namespace {

using Status = MicrophonePermission::Status;

// pactl against the private server; its standard output (a loaded module's index).
QString pactl(const QString &socket, const QStringList &arguments)
{
    QProcess tool;
    tool.start(u"pactl"_s, QStringList{u"--server=unix:"_s + socket} + arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace

// A sound server of the test's own, so the shared one keeps its source for the other tests: the
// microphone is granted only while the server offers a capture source (the null sink's monitor,
// there throughout, is none), says what is missing otherwise, and follows a source loaded and
// unloaded and a server that goes away and comes back, without being asked again.
TEST(PulseMicrophonePermissionSound, FollowsTheServerAndItsCaptureSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::optional<test::PrivateSoundServer> server;
    server.emplace(dir.path(), test::PrivateSoundServer::Capture::none);
    ASSERT_TRUE(server->isUp());
    const QString socket = server->socket();
    test::ScopedEnvironment pulse("PULSE_SERVER", "unix:" + QFile::encodeName(socket));

    PulseMicrophonePermission permission;
    const auto shows = [&](Status status, const QString &missing) {
        return test::spinUntil(
            [&] { return permission.status() == status && permission.missing().contains(missing); });
    };
    const QString noSource = PulseMicrophonePermission::noSourceText();
    const QString noServer = PulseMicrophonePermission::noServerText();
    EXPECT_TRUE(shows(Status::undetermined, noSource)) << "only the sink's monitor";

    const QString module = pactl(socket,
                                 {u"load-module"_s, u"module-remap-source"_s,
                                  u"master=private_sink.monitor"_s, u"source_name=private_mic"_s});
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(shows(Status::granted, QString()));
    EXPECT_EQ(permission.missing(), QString());

    pactl(socket, {u"unload-module"_s, module});
    EXPECT_TRUE(shows(Status::undetermined, noSource));

    server.reset();
    EXPECT_TRUE(shows(Status::undetermined, noServer));

    server.emplace(dir.path(), test::PrivateSoundServer::Capture::source);
    // The killed server's socket file is still there: wait for the new server itself.
    ASSERT_TRUE(test::spinUntil([&] { return server->isUp(); }));
    EXPECT_TRUE(shows(Status::granted, QString())) << "a server that comes back is found again";

    // Nothing to ask for: a hold goes on to the recorder, which says what is missing.
    EXPECT_TRUE(test::await(permission.request()));
}
