#include "AccessibleTree.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <optional>

namespace wendle::test {

namespace {

// One reading by the probe: the tree, or nothing when the probe failed or did not find this
// process on the bus.
std::optional<QString> readOnce(std::chrono::milliseconds timeout)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(WENDLE_ACCESSIBLE_TREE_APP),
                {QString::number(QCoreApplication::applicationPid())});
    QString tree;
    // Read as it comes: a large tree would fill the pipe and stall the probe.
    if (!spinUntil(
            [&] {
                tree += QString::fromUtf8(probe.readAllStandardOutput());
                return probe.state() == QProcess::NotRunning;
            },
            timeout)) {
        probe.kill();
        probe.waitForFinished();
        return std::nullopt;
    }
    tree += QString::fromUtf8(probe.readAllStandardOutput());
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    return tree;
}

} // namespace

QString accessibleTreeOfThisProcess(std::chrono::milliseconds timeout)
{
    // The registry learns of this process a while after the process asked it to: a registry
    // started on demand, by this process, answers the probe before that.
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (std::optional<QString> tree = readOnce(left))
            return *tree;
        spinFor(std::chrono::milliseconds(100));
    }
    return {};
}

} // namespace wendle::test
