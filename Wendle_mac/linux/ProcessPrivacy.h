#pragma once

namespace wendle {

// The process holds the API key and the user's transcripts in memory: it is kept out of core
// dumps, and other programs of the user may not read its memory (ptrace, /proc/PID/mem), as
// password managers do. Called first thing at start.
void keepMemoryPrivate();

// While one lives the process may be looked at again by the user's other programs. KWin tells
// which program a Wayland client is by its /proc/PID/exe, read as the client connects, and lends
// its fake-input keyboard only to the program a desktop entry names: a process that keeps its
// memory private hides that link too. Held for a connection's first round trip.
class ShownToTheCompositor {
public:
    ShownToTheCompositor();
    ~ShownToTheCompositor();
    ShownToTheCompositor(const ShownToTheCompositor &) = delete;
    ShownToTheCompositor &operator=(const ShownToTheCompositor &) = delete;

private:
    bool wasPrivate_;
};

} // namespace wendle
