#pragma once

#include <QByteArray>

#include <memory>

namespace wendle::test {

// The X server's keyboard as a user would change it, for tests of synthetic key strokes. Kept
// apart so that Xlib's macros stay out of the test sources.
class XKeyboard {
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard &) = delete;
    XKeyboard &operator=(const XKeyboard &) = delete;

    // Presses or releases the key of the named keysym ("Shift_L"), as if held by the user.
    void setKeyDown(const char *keysym, bool down);
    // Takes the named keysym off every key, as a layout without it would; the keymap comes
    // back when this object goes.
    void removeKeysym(const char *keysym);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace wendle::test
