#pragma once

#include "core/ReachabilitySource.h"

#include <thread>

namespace wendle {

// Reachability from the kernel's routing tables, read over rtnetlink. Online means a unicast
// default route (IPv4 or IPv6) in the main table whose outgoing interface is up and running and
// is not the loopback. Every link, address or route notification triggers a fresh reading; the
// handler hears only readings that differ from the previous one.
//
// Qt's network-information backends stand in poorly here: on Debian 12 they never report a
// change after start.
class NetlinkReachability final : public ReachabilitySource {
public:
    // The sockets are opened here, so the source watches the network namespace of the thread
    // that creates it, whichever thread later starts it.
    NetlinkReachability();
    ~NetlinkReachability() override;
    NetlinkReachability(const NetlinkReachability &) = delete;
    NetlinkReachability &operator=(const NetlinkReachability &) = delete;

    void start(Handler handler) override;

private:
    void run(const Handler &handler);

    int events_ = -1; // subscribed to the link, address and route groups
    int requests_ = -1; // table dumps
    int wake_ = -1; // an eventfd that tells the worker to stop
    std::thread worker_;
};

} // namespace wendle
