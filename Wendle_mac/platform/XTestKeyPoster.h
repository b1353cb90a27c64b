#pragma once

#include "KeyPoster.h"

struct _XDisplay;

namespace wendle {

// Ctrl+V (Ctrl+Shift+V into a terminal) through the XTest extension, on a connection of our own, flushed with
// XSync so the events are in the server before we return.
class XTestKeyPoster final : public KeyPoster {
public:
    XTestKeyPoster();
    ~XTestKeyPoster() override;
    XTestKeyPoster(const XTestKeyPoster &) = delete;
    XTestKeyPoster &operator=(const XTestKeyPoster &) = delete;

    bool postPasteShortcut(PasteShortcut shortcut) override;

private:
    unsigned char keycodeForV();

    _XDisplay *display_ = nullptr;
    bool hasXTest_ = false;
    // A keycode without symbols that we mapped to "v" because the layout has none; given back
    // its empty mapping when we go.
    unsigned char borrowedKeycode_ = 0;
};

} // namespace wendle
