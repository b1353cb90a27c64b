#include "NetworkMonitor.h"

#include "platform/NetlinkReachability.h"

#include <QMetaObject>

namespace wendle {

namespace {
NetworkMonitor *sharedOverride = nullptr;
}

NetworkMonitor::NetworkMonitor(std::unique_ptr<ReachabilitySource> source)
    : source_(std::move(source))
{
    // Each answer becomes its own queued call; queued calls from one thread run in the order
    // they were posted, so the main thread sees the answers in the order the source gave them.
    source_->start([this](bool online) {
        QMetaObject::invokeMethod(&receiver_, [this, online] { isOnline_.set(online); },
                                  Qt::QueuedConnection);
    });
}

NetworkMonitor::~NetworkMonitor() = default;

NetworkMonitor &NetworkMonitor::shared()
{
    if (sharedOverride)
        return *sharedOverride;
    // Lives for the whole process: its watcher thread is never stopped.
    static NetworkMonitor *monitor = new NetworkMonitor(std::make_unique<NetlinkReachability>());
    return *monitor;
}

void NetworkMonitor::setShared(NetworkMonitor *monitor)
{
    sharedOverride = monitor;
}

} // namespace wendle
