#pragma once

#include <functional>

namespace wendle {

// Where the network path comes from. A source reports whether the system has a usable path:
// once with the current answer soon after start, then whenever the answer changes. It calls
// the handler on a thread of its own, one call at a time and in order; whoever listens moves
// the answer to the thread it needs.
class ReachabilitySource {
public:
    using Handler = std::function<void(bool online)>;

    virtual ~ReachabilitySource() = default;

    // Begins reporting to handler. Called once. A source that cannot watch the system never
    // calls the handler.
    virtual void start(Handler handler) = 0;
};

} // namespace wendle
