/*
 * Records each sound name asked for, in order, instead of playing anything.
 */
#pragma once

#include "core/SoundPlayer.h"

#include <QStringList>

namespace wendle::test {

class FakeSoundPlayer final : public SoundPlayer {
public:
    void play(const QString &name) override { played << name; }
    QStringList played;
};

} // namespace wendle::test
