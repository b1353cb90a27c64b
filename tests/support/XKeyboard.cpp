/*
 * Drives the X keyboard through a State that holds its own display connection. setKeyDown fakes
 * presses and releases with XTest and tracks held keycodes, and removeKeysym rewrites the server's
 * keymap. The destructor releases every key still held and restores the map saved before the first
 * change.
 */
#include "XKeyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace wendle::test {

struct XKeyboard::State {
    Display *display = nullptr;
    int minCode = 0;
    int perCode = 0;
    std::vector<KeySym> savedMap;
    // Keycodes that are pressed and not yet released; the destructor releases them.
    std::vector<KeyCode> held;
};

XKeyboard::XKeyboard()
    : state_(std::make_unique<State>())
{
    state_->display = XOpenDisplay(nullptr);
}

XKeyboard::~XKeyboard()
{
    Display *display = state_->display;
    if (!display)
        return;
    for (KeyCode code : state_->held)
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    // The number of keycodes to restore is the saved map's size divided by perCode, the symbols
    // per keycode.
    if (!state_->savedMap.empty())
        XChangeKeyboardMapping(display, state_->minCode, state_->perCode, state_->savedMap.data(),
                               int(state_->savedMap.size()) / state_->perCode);
    XSync(display, False);
    XCloseDisplay(display);
}

void XKeyboard::setKeyDown(const char *keysym, bool down)
{
    const KeyCode code = XKeysymToKeycode(state_->display, XStringToKeysym(keysym));
    XTestFakeKeyEvent(state_->display, code, down, CurrentTime);
    XSync(state_->display, False);
    if (down)
        state_->held.push_back(code);
    else
        std::erase(state_->held, code);
}

void XKeyboard::removeKeysym(const char *keysym)
{
    Display *display = state_->display;
    int maxCode = 0;
    XDisplayKeycodes(display, &state_->minCode, &maxCode);
    const int count = maxCode - state_->minCode + 1;
    KeySym *map = XGetKeyboardMapping(display, KeyCode(state_->minCode), count, &state_->perCode);
    std::vector<KeySym> changed(map, map + count * state_->perCode);
    XFree(map);
    // Only the first call saves the map, so later removals never overwrite the original.
    if (state_->savedMap.empty())
        state_->savedMap = changed;
    const KeySym lower = XStringToKeysym(keysym);
    KeySym upper = lower;
    KeySym ignored = 0;
    // Both case forms are taken off, so removing "a" also removes "A".
    XConvertCase(lower, &ignored, &upper);
    for (KeySym &symbol : changed)
        if (symbol == lower || symbol == upper)
            symbol = NoSymbol;
    XChangeKeyboardMapping(display, state_->minCode, state_->perCode, changed.data(), count);
    XSync(display, False);
}

} // namespace wendle::test
