/*
 * Returns the program's microphone permission: the PulseAudio-based one, or an override set by
 * setShared until nullptr clears it.
 */
#include "MicrophonePermission.h"

#include "PulseMicrophonePermission.h"

namespace wendle {

namespace {
MicrophonePermission *sharedOverride = nullptr;
}

MicrophonePermission &MicrophonePermission::shared()
{
    // Built on the first call.
    static PulseMicrophonePermission system;
    return sharedOverride ? *sharedOverride : system;
}

void MicrophonePermission::setShared(MicrophonePermission *permission)
{
    sharedOverride = permission;
}

} // namespace wendle
