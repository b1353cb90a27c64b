#include "NetworkMonitor.h"

#include <QMetaObject>

namespace wendle {

NetworkMonitor::NetworkMonitor(std::unique_ptr<ReachabilitySource> source)
    : source_(std::move(source))
{
    // Each answer becomes its own queued call; queued calls from one thread run in the order
    // they were posted, so the main thread sees the answers in the order the source gave them.
    source_->start([this](bool online) {
        QMetaObject::invokeMethod(
            &receiver_, [this, online] { isOnline_.set(online); }, Qt::QueuedConnection);
    });
}

NetworkMonitor::~NetworkMonitor() = default;

} // namespace wendle
