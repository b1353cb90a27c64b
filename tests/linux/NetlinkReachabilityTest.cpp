// The reachability watcher against the kernel: each test builds a private network namespace
// with veth links and routes, runs the watcher inside it and changes the namespace with ip(8).
// Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN); skipped otherwise.
#include "linux/NetlinkReachability.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/netlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace wendle;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

struct Step {
    const char *what;
    std::vector<QStringList> commands; // ip(8) arguments, run inside the namespace
    bool online; // the answer the watcher must give within a second
};

class NetlinkReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to create a network namespace";
        ip_ = QStandardPaths::findExecutable(u"ip"_s, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s});
        if (ip_.isEmpty())
            GTEST_SKIP() << "ip(8) from iproute2 is not installed";
        static int serial = 0;
        name_ = u"wendle-test-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++serial);
        QString output;
        if (!run({u"netns"_s, u"add"_s, name_}, &output))
            GTEST_SKIP() << "cannot create a network namespace: " << output.toStdString();
        created_ = true;
    }

    void TearDown() override
    {
        source_.reset();
        if (created_)
            run({u"netns"_s, u"del"_s, name_});
    }

    // Runs ip(8) inside the namespace; a failure fails the test.
    void inside(const QStringList &arguments)
    {
        QString output;
        EXPECT_TRUE(run(QStringList{u"-n"_s, name_} + arguments, &output))
            << "ip " << arguments.join(u' ').toStdString() << ": " << output.toStdString();
    }

    // A veth pair whose ends are both in the namespace, with the given ends brought up.
    void addVethPair(const QString &end, const QString &peer, bool upBoth)
    {
        inside({u"link"_s, u"add"_s, end, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, peer});
        inside({u"link"_s, u"set"_s, end, u"up"_s});
        if (upBoth)
            inside({u"link"_s, u"set"_s, peer, u"up"_s});
    }

    // A watcher opened inside the namespace (a socket belongs to the namespace of the thread
    // that opens it, so the watcher is made on a thread that entered it), its answers moved to
    // the main thread in the order it gave them.
    void startWatcher()
    {
        std::unique_ptr<ReachabilitySource> source;
        const QByteArray path = u"/run/netns/%1"_s.arg(name_).toLocal8Bit();
        std::thread([&] {
            const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0)
                source = std::make_unique<NetlinkReachability>();
            if (fd >= 0)
                close(fd);
        }).join();
        ASSERT_TRUE(source) << "cannot enter the namespace";
        source_ = std::move(source);
        source_->start([this](bool online) {
            QMetaObject::invokeMethod(
                &receiver_, [this, online] { seen.push_back(online); }, Qt::QueuedConnection);
        });
    }

    // Runs work on a thread of its own inside the namespace; false when it cannot enter it.
    bool insideNamespace(const std::function<void()> &work) const
    {
        bool entered = false;
        const QByteArray path = u"/run/netns/%1"_s.arg(name_).toLocal8Bit();
        std::thread([&] {
            const int ns = open(path.constData(), O_RDONLY | O_CLOEXEC);
            entered = ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
            if (ns >= 0)
                close(ns);
            if (entered)
                work();
        }).join();
        return entered;
    }

    // Sends datagrams to the watcher's socket for its table dumps, as another process of the
    // namespace with the right to (CAP_NET_ADMIN) could: each says, for every sequence number
    // of the coming dumps, that the table is empty.
    bool forgeEmptyTables(int datagrams) const
    {
        bool sent = false;
        insideNamespace([&] {
            const std::optional<WatcherSocket> watcherSocket = requestsSocket();
            const int forger = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
            if (!watcherSocket || forger < 0)
                return;
            QByteArray datagram;
            for (std::uint32_t sequence = 1; sequence <= 64; ++sequence) {
                struct {
                    nlmsghdr header;
                    int error;
                } done{{NLMSG_LENGTH(sizeof(int)), NLMSG_DONE, NLM_F_MULTI, sequence, 0}, 0};
                datagram.append(reinterpret_cast<const char *>(&done), sizeof done);
            }
            sockaddr_nl watcher{};
            watcher.nl_family = AF_NETLINK;
            watcher.nl_pid = watcherSocket->port;
            sent = true;
            for (int i = 0; i < datagrams; ++i)
                sent = sent
                    && sendto(forger, datagram.constData(), size_t(datagram.size()), 0,
                              reinterpret_cast<const sockaddr *>(&watcher), sizeof watcher)
                        == datagram.size();
            close(forger);
        });
        return sent;
    }

    // Bytes waiting on the watcher's socket for table dumps; nothing when it is not found.
    std::optional<unsigned> bytesWaitingForTheWatcher() const
    {
        std::optional<WatcherSocket> watcherSocket;
        insideNamespace([&] { watcherSocket = requestsSocket(); });
        return watcherSocket ? std::optional(watcherSocket->waiting) : std::nullopt;
    }

    void play(const std::vector<Step> &steps)
    {
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            for (const QStringList &command : step.commands)
                inside(command);
            EXPECT_TRUE(test::spinUntil([&] { return !seen.empty() && seen.back() == step.online; }, 1s))
                << "expected " << (step.online ? "online" : "offline") << " within a second";
        }
    }

    // Every answer the watcher gave, the first one (the state at start) included.
    std::vector<bool> seen;

private:
    struct WatcherSocket {
        std::uint32_t port;
        unsigned waiting; // bytes received and not yet read
    };
    // The watcher's socket for dumps: of this process's route sockets in the namespace (this
    // thread's), the one in no group. Read from a thread inside it.
    static std::optional<WatcherSocket> requestsSocket()
    {
        QSet<QByteArray> ours;
        for (const QString &fd : QDir(u"/proc/self/fd"_s).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray link = QFile::encodeName(u"/proc/self/fd/"_s + fd);
            const QByteArrayView socket(target, readlink(link.constData(), target, sizeof target - 1));
            if (socket.startsWith("socket:["))
                ours.insert(socket.sliced(8).chopped(1).toByteArray());
        }
        QFile table(u"/proc/thread-self/net/netlink"_s);
        if (!table.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray &line : table.readAll().split('\n')) {
            // sk Eth Pid Groups Rmem Wmem Dump Locks Drops Inode
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 10 && fields[1] == "0" && fields[3].toUInt(nullptr, 16) == 0
                && fields[2] != "0" && ours.contains(fields[9]))
                return WatcherSocket{fields[2].toUInt(), fields[4].toUInt()};
        }
        return std::nullopt;
    }

    bool run(const QStringList &arguments, QString *output = nullptr)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(ip_, arguments);
        const bool ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return ok;
    }

    QString ip_;
    QString name_;
    bool created_ = false;
    QObject receiver_;
    // Stops before the receiver goes; answers still queued go with the receiver.
    std::unique_ptr<ReachabilitySource> source_;
};

QStringList args(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *word : words)
        list.append(QString::fromUtf8(word));
    return list;
}

} // namespace

TEST_F(NetlinkReachabilityTest, DefaultRouteAndLinkStateFlipIsOnlineWithinASecond)
{
    addVethPair(u"v0"_s, u"v1"_s, true);
    inside(args({"addr", "add", "10.77.0.2/24", "dev", "v0"}));
    startWatcher();

    play({
        {"no default route yet", {}, false},
        {"default route added", {args({"route", "add", "default", "via", "10.77.0.1", "dev", "v0"})}, true},
        {"default route removed",
         {args({"route", "del", "default", "via", "10.77.0.1", "dev", "v0"})},
         false},
        {"default route back", {args({"route", "add", "default", "via", "10.77.0.1", "dev", "v0"})}, true},
        {"peer down: the link is up but not running", {args({"link", "set", "v1", "down"})}, false},
        {"peer up again", {args({"link", "set", "v1", "up"})}, true},
        {"link down", {args({"link", "set", "v0", "down"})}, false},
        {"link up with an IPv6 default route",
         {args({"link", "set", "v0", "up"}), args({"-6", "route", "add", "default", "dev", "v0"})},
         true},
    });
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false, true, false, true}))
        << "one answer at the start and one per flip, none between";
}

TEST_F(NetlinkReachabilityTest, ChangesThatKeepTheAnswerNotifyNobody)
{
    addVethPair(u"v0"_s, u"v1"_s, true);
    addVethPair(u"w0"_s, u"w1"_s, false); // w0 is up but has no carrier
    inside(args({"addr", "add", "10.77.0.2/24", "dev", "v0"}));
    inside(args({"addr", "add", "10.78.0.2/24", "dev", "w0"}));
    inside(args({"link", "set", "lo", "up"}));
    inside(args({"route", "add", "default", "via", "10.77.0.1", "dev", "v0"}));
    startWatcher();

    // Each of these leaves a usable default route in place, and none of the default routes
    // they add counts on its own: the last step removes the usable one and must be the first
    // answer after the one at the start.
    play({
        {"another address", {args({"addr", "add", "10.77.1.2/24", "dev", "v0"})}, true},
        {"a route that is not a default", {args({"route", "add", "10.88.0.0/16", "via", "10.77.0.1"})}, true},
        {"a default route in another table",
         {args({"route", "add", "default", "via", "10.77.0.1", "dev", "v0", "table", "100"})},
         true},
        {"a default route over the loopback",
         {args({"route", "add", "default", "dev", "lo", "metric", "600"})},
         true},
        {"an unreachable default route",
         {args({"route", "add", "unreachable", "default", "metric", "500"})},
         true},
        {"a default route over a link without carrier",
         {args({"route", "add", "default", "dev", "w0", "metric", "700"})},
         true},
        {"the usable default route removed",
         {args({"route", "del", "default", "via", "10.77.0.1", "dev", "v0", "table", "main"})},
         false},
    });
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    play({{"carrier on the link of a remaining default route", {args({"link", "set", "w1", "up"})}, true}});
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

// Only the kernel's answers count: tables that another process sends the watcher's socket are
// not taken for the network's state.
TEST_F(NetlinkReachabilityTest, AnswersFromAnotherSenderAreNotTaken)
{
    addVethPair(u"v0"_s, u"v1"_s, true);
    inside(args({"addr", "add", "10.77.0.2/24", "dev", "v0"}));
    inside(args({"route", "add", "default", "via", "10.77.0.1", "dev", "v0"}));
    startWatcher();
    ASSERT_TRUE(test::spinUntil([&] { return !seen.empty(); }));

    // Forged empty tables wait for the reading that the next change brings. A watcher that
    // reads past them to the kernel's answers leaves nothing waiting; one that took them for the
    // tables leaves the kernel's answers unread, and says offline.
    ASSERT_TRUE(forgeEmptyTables(2));
    inside(args({"addr", "add", "10.77.1.2/24", "dev", "v0"}));
    EXPECT_TRUE(test::spinUntil([&] { return bytesWaitingForTheWatcher() == 0u; }))
        << "the kernel's answers were left unread";
    play({{"the default route removed",
           {args({"route", "del", "default", "via", "10.77.0.1", "dev", "v0"})},
           false}});
    EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "a forged answer was taken";
}
