#pragma once

#include "core/Observation.h"
#include "core/ReachabilitySource.h"
#include "core/Shared.h"

#include <QObject>

#include <functional>
#include <memory>

namespace wendle {

// Whether the system has a usable network path, as the engine weighs it when it chooses between
// the cloud and the on-device transcriber. Reads true until the source's first answer has
// reached the main thread. Main thread only; the source reports from its own thread.
class NetworkMonitor {
public:
    // Starts the source at once.
    explicit NetworkMonitor(std::unique_ptr<ReachabilitySource> source);
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor &) = delete;
    NetworkMonitor &operator=(const NetworkMonitor &) = delete;

    // Shared<NetworkMonitor>: the monitor over the kernel's routing tables in the program,
    // created and started on first use.
    static NetworkMonitor &shared() { return Shared<NetworkMonitor>::get(); }

    bool isOnline() const { return isOnline_.get(); }
    // Called on the main thread after each change of isOnline; a same answer notifies nobody.
    [[nodiscard]] Subscription observeIsOnline(std::function<void()> callback)
    {
        return isOnline_.subscribe(std::move(callback));
    }

private:
    Observable<bool> isOnline_{true};
    // Answers are queued to the main thread through this object; those still queued when the
    // monitor goes are dropped with it.
    QObject receiver_;
    // Declared last so that it stops first: no answer can be queued to a receiver that is gone.
    std::unique_ptr<ReachabilitySource> source_;
};

} // namespace wendle
