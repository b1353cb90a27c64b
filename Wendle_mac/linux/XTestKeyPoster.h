#pragma once

#include "core/KeyPoster.h"

struct _XDisplay;

namespace wendle {

// Ctrl+V (Ctrl+Shift+V into a terminal) through the XTest extension, on a connection of our own, flushed with
// XSync so the events are in the server before we return.
class XTestKeyPoster final : public KeyPoster {
public:
    // Which focused programs the X server's key events reach.
    enum class Reach {
        // An X11 session: the server delivers keys to whatever has the focus.
        everyProgram,
        // XWayland on a Wayland session: the keys reach X clients only; while a native Wayland
        // window has the focus they go nowhere, so nothing is posted for one.
        xClientsOnly
    };

    explicit XTestKeyPoster(Reach reach = Reach::everyProgram);
    ~XTestKeyPoster() override;
    XTestKeyPoster(const XTestKeyPoster &) = delete;
    XTestKeyPoster &operator=(const XTestKeyPoster &) = delete;

    QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;

    // Whether a client of our X server runs in the process, as the server knows its clients
    // (the X Resource extension); false when the server cannot tell.
    bool isXClientProcess(qint64 process);

private:
    unsigned char keycodeForV();

    Reach reach_;
    _XDisplay *display_ = nullptr;
    bool hasXTest_ = false;
    bool hasClientIds_ = false;
    // A keycode without symbols that we mapped to "v" because the layout has none; given back
    // its empty mapping when we go.
    unsigned char borrowedKeycode_ = 0;
};

} // namespace wendle
