#pragma once

#include "core/ReachabilitySource.h"

#include <utility>

namespace wendle::test {

// A network path the test decides. deliver() calls the listener on the calling thread, as a
// real source calls it on its own; call it from a worker thread to model that.
class FakeReachabilitySource final : public ReachabilitySource {
public:
    void start(Handler handler) override
    {
        handler_ = std::move(handler);
        ++starts_;
    }

    void deliver(bool online) { handler_(online); }
    int starts() const { return starts_; }

private:
    Handler handler_;
    int starts_ = 0;
};

} // namespace wendle::test
