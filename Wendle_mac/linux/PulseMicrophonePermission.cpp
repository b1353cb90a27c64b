#include "PulseMicrophonePermission.h"

namespace wendle {

MicrophonePermission::Status PulseMicrophonePermission::status() const
{
    return Status::granted;
}

QCoro::Task<bool> PulseMicrophonePermission::request()
{
    co_return true;
}

} // namespace wendle
