#pragma once

#include <QString>

namespace wendle {

// Plays a short named system sound ("Tink" when a dictation has been delivered). Playing never
// fails: a sound that does not exist, or no sound server, plays nothing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &name) = 0;
};

} // namespace wendle
