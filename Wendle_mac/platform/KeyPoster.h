#pragma once

namespace wendle {

// Sends synthetic key strokes to the application that has the keyboard focus.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // Posts the paste shortcut; true when its key events were created and sent. Whether the
    // target acts on them is not known.
    virtual bool postPasteShortcut() = 0;
};

} // namespace wendle
