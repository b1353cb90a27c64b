#pragma once

#include <memory>

namespace wendle {

class KeyEventSource;

// The program's composition root: installs the factory of every process-wide service
// (Shared<T>) with the Linux implementation behind it, and the engine objects made over them.
// Nothing is made until its first use. Call once, on the main thread, after the application
// object exists and before any service is reached; a test that runs the real program's
// services calls it too, and puts its own instances in place with Shared<T>::Override.
void installLinuxServices();

// The keyboards' evdev devices, as the hold key's source for the hotkey monitor, counting the key
// only while this login session is in front.
std::unique_ptr<KeyEventSource> makeLinuxKeyEventSource();

} // namespace wendle
