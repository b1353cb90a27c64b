#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

namespace wendle::test {

// A wlroots compositor (sway) on a headless output, private to the test that holds it, with
// no X server and no input devices. sway refuses to run as root: under root it runs as the
// unprivileged user nobody, whose socket root can still reach.
class HeadlessSway {
public:
    HeadlessSway();
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway &) = delete;
    HeadlessSway &operator=(const HeadlessSway &) = delete;

    bool isReady() const { return !socket_.isEmpty(); }
    // The compositor's socket by its absolute path, as WAYLAND_DISPLAY and wl_display_connect
    // take it.
    QByteArray socket() const { return socket_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray socket_;
};

} // namespace wendle::test
