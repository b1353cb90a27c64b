#include "PulseMicrophonePermission.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace wendle {

MicrophonePermission::Status PulseMicrophonePermission::status() const
{
    // Qt lists no devices when no sound server answers, and leaves out monitor sources.
    return QMediaDevices::audioInputs().isEmpty() ? Status::denied : Status::granted;
}

QCoro::Task<bool> PulseMicrophonePermission::request()
{
    co_return status() == Status::granted;
}

} // namespace wendle
