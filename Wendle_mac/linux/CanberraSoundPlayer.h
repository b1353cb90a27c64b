#pragma once

#include "core/SoundPlayer.h"

struct ca_context;

namespace wendle {

// Plays sounds of the desktop's freedesktop sound theme through libcanberra, which mixes them
// into the sound server without blocking. The program's names map to theme event ids ("Tink"
// to "complete"); a name without a mapping is looked up in the theme as it stands.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer &) = delete;
    CanberraSoundPlayer &operator=(const CanberraSoundPlayer &) = delete;

    void play(const QString &name) override;

    // The theme event id a name plays.
    static QString eventId(const QString &name);

private:
    ca_context *context_ = nullptr;
};

} // namespace wendle
