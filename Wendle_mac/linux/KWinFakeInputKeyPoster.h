#pragma once

#include "core/KeyPoster.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct org_kde_kwin_fake_input;

namespace wendle {

class WaylandGlobals;

// The paste shortcut for native Wayland programs on KDE, through KWin's fake-input keyboard:
// evdev key codes that KWin runs through its own keymap, so Control is held as a real key's
// would be. KWin offers the interface only to a program that a desktop entry allows
// (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input, Exec= the program's absolute path), and
// reads the entry when the program connects: an entry made later counts from the next start.
class KWinFakeInputKeyPoster final : public KeyPoster {
public:
    enum class Availability {
        connected,
        // No compositor at the display.
        noCompositor,
        // A compositor other than KWin: it has no fake-input.
        notKWin,
        // KWin, which keeps the interface from a program no desktop entry allows.
        notAllowed,
    };
    struct Connection {
        std::unique_ptr<KWinFakeInputKeyPoster> poster;
        Availability availability = Availability::noCompositor;
    };

    // Connects to the compositor at WAYLAND_DISPLAY (or displayName) and introduces us to
    // fake-input under applicationName.
    static Connection connect(const QString &applicationName, const QByteArray &displayName = {});
    // What allows a program at programPath to post keys, for the log of a KWin that refused.
    static QString allowingEntryHint(const QString &programPath, const QString &applicationsFolder);

    ~KWinFakeInputKeyPoster() override;
    KWinFakeInputKeyPoster(const KWinFakeInputKeyPoster &) = delete;
    KWinFakeInputKeyPoster &operator=(const KWinFakeInputKeyPoster &) = delete;

    QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;

private:
    explicit KWinFakeInputKeyPoster(std::unique_ptr<WaylandGlobals> globals);
    Availability bind(const QString &applicationName);

    std::unique_ptr<WaylandGlobals> globals_;
    org_kde_kwin_fake_input *fakeInput_ = nullptr;
};

} // namespace wendle
