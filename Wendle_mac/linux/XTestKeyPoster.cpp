#include "XTestKeyPoster.h"

#include "core/Logging.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace wendle {

namespace {

// Modifiers that change what Ctrl+V means to the target (Ctrl+Shift+V, Ctrl+Alt+V...). Lock
// keys are left alone: they do not, and pressing Caps Lock again would toggle it.
bool altersShortcut(KeySym keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
    case XK_ISO_Level5_Shift:
    case XK_Mode_switch:
        return true;
    default:
        return false;
    }
}

bool isControl(KeySym keysym)
{
    return keysym == XK_Control_L || keysym == XK_Control_R;
}

} // namespace

XTestKeyPoster::XTestKeyPoster(Reach reach)
    : reach_(reach)
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        qCWarning(lcPlatform) << "key poster: no X display";
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    hasXTest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
    if (!hasXTest_)
        qCWarning(lcPlatform) << "key poster: the X server has no XTest extension";
    if (reach_ == Reach::xClientsOnly) {
        // Client ids (with their processes) came with version 1.2 of the extension.
        int resMajor = 0, resMinor = 0;
        hasClientIds_ = XResQueryExtension(display_, &event, &error)
            && XResQueryVersion(display_, &resMajor, &resMinor)
            && (resMajor > 1 || (resMajor == 1 && resMinor >= 2));
        if (!hasClientIds_)
            qCWarning(lcPlatform) << "key poster: the X server cannot name its clients' processes; "
                                     "no paste is posted";
    }
}

XTestKeyPoster::~XTestKeyPoster()
{
    if (!display_)
        return;
    if (borrowedKeycode_) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, borrowedKeycode_, 1, &none, 1);
        XSync(display_, False);
    }
    XCloseDisplay(display_);
}

unsigned char XTestKeyPoster::keycodeForV()
{
    if (const KeyCode code = XKeysymToKeycode(display_, XK_v))
        return code;
    // A layout without Latin letters (Russian alone, say): lend "v" to a keycode that carries
    // no symbol. The mapping stays until we go, so the target reads the new keymap before it
    // reads our key, whenever it gets to the notification.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    KeySym *map = XGetKeyboardMapping(display_, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (!map)
        return 0;
    int spare = 0;
    for (int code = maxCode; code >= minCode && !spare; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty)
            spare = code;
    }
    XFree(map);
    if (!spare)
        return 0;
    KeySym symbols[2] = {XK_v, XK_V};
    XChangeKeyboardMapping(display_, spare, 2, symbols, 1);
    XSync(display_, False);
    borrowedKeycode_ = KeyCode(spare);
    return borrowedKeycode_;
}

bool XTestKeyPoster::isXClientProcess(qint64 process)
{
    if (!display_ || !hasClientIds_ || process <= 0)
        return false;
    XResClientIdSpec every{None, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *ids = nullptr;
    if (XResQueryClientIds(display_, 1, &every, &count, &ids) != Success)
        return false;
    bool found = false;
    for (long i = 0; i < count && !found; ++i)
        found = (ids[i].spec.mask & XRES_CLIENT_ID_PID_MASK) && XResGetClientPid(&ids[i]) == process;
    XResClientIdsDestroy(count, ids);
    return found;
}

QCoro::Task<bool> XTestKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess)
{
    if (!display_ || !hasXTest_)
        co_return false;
    if (reach_ == Reach::xClientsOnly && !isXClientProcess(targetProcess)) {
        qCInfo(lcPlatform) << "key poster: the focused program (process" << targetProcess
                           << ") is no X client; X key events cannot reach it";
        co_return false;
    }
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode shift = shortcut == PasteShortcut::terminal ? XKeysymToKeycode(display_, XK_Shift_L) : 0;
    const KeyCode v = keycodeForV();
    if (!control || !v || (shortcut == PasteShortcut::terminal && !shift)) {
        qCWarning(lcPlatform) << "key poster: no keycode for Control, Shift or v";
        co_return false;
    }

    // Keys the user still holds would turn Ctrl+V into another shortcut: lift them for our
    // events and put them back after, so the server agrees with the keyboard again.
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::vector<KeyCode> lifted;
    bool controlHeld = false;
    for (int code = 8; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        const KeySym keysym = XkbKeycodeToKeysym(display_, KeyCode(code), 0, 0);
        if (altersShortcut(keysym))
            lifted.push_back(KeyCode(code));
        controlHeld = controlHeld || isControl(keysym);
    }

    for (KeyCode code : lifted)
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (!controlHeld)
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
    // A Shift the user held was lifted above with the other modifiers: ours is the only one.
    if (shift)
        XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, v, True, CurrentTime);
    XTestFakeKeyEvent(display_, v, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    if (!controlHeld)
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
    for (KeyCode code : lifted)
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XSync(display_, False);
    co_return true;
}

} // namespace wendle
