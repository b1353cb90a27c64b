#pragma once

namespace wendle {

class Pasteboard;

// The clipboard the windows copy to: the X11 CLIPBOARD selection, opened on first use and kept
// for the whole run. Main thread only.
Pasteboard &generalPasteboard();

} // namespace wendle
