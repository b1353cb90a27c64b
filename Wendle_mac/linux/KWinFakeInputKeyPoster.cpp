#include "KWinFakeInputKeyPoster.h"

#include "core/Logging.h"

#include <fake-input-client-protocol.h>
#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// keyboard_key came with version 4; an older KWin's fake-input moves only the pointer.
constexpr uint32_t kKeyboardVersion = 4;
constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;

// Globals only KWin offers: a KWin that keeps fake-input from us still names itself by these,
// which tells "not allowed" from "another compositor" (sway offers some other org_kde_ ones).
bool isKWinGlobal(QByteArrayView interface)
{
    return interface == "org_kde_plasma_virtual_desktop_management" || interface == "kde_output_device_v2"
        || interface == "org_kde_plasma_shell";
}

} // namespace

KWinFakeInputKeyPoster::Connection KWinFakeInputKeyPoster::connect(const QString &applicationName,
                                                                   const QByteArray &displayName)
{
    wl_display *display = wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return {};
    std::unique_ptr<KWinFakeInputKeyPoster> poster(new KWinFakeInputKeyPoster(display));
    const Availability availability = poster->bind(applicationName);
    if (availability != Availability::connected)
        poster.reset();
    return {std::move(poster), availability};
}

QString KWinFakeInputKeyPoster::allowingEntryHint(const QString &programPath,
                                                  const QString &applicationsFolder)
{
    return u"KWin lends its fake-input keyboard only to a program that a desktop entry allows: put a "
           ".desktop file in "_s
        + applicationsFolder + u" with Exec="_s + programPath
        + u" and X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input (the installed wendle.desktop is one), "
          "then start Wendle again"_s;
}

KWinFakeInputKeyPoster::KWinFakeInputKeyPoster(wl_display *display)
    : display_(display)
{}

KWinFakeInputKeyPoster::~KWinFakeInputKeyPoster()
{
    if (fakeInput_)
        org_kde_kwin_fake_input_destroy(fakeInput_);
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

KWinFakeInputKeyPoster::Availability KWinFakeInputKeyPoster::bind(const QString &applicationName)
{
    static const wl_registry_listener listener{&KWinFakeInputKeyPoster::onGlobal,
                                               &KWinFakeInputKeyPoster::onGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    if (wl_display_roundtrip(display_) < 0)
        return Availability::noCompositor;
    if (!fakeInput_)
        return isKWin_ ? Availability::notAllowed : Availability::notKWin;
    // KWin drops the events of a device that has not said who it is.
    org_kde_kwin_fake_input_authenticate(fakeInput_, applicationName.toUtf8().constData(),
                                         "Pastes dictated text at the cursor");
    return wl_display_roundtrip(display_) < 0 ? Availability::noCompositor : Availability::connected;
}

void KWinFakeInputKeyPoster::onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                                      uint32_t version)
{
    auto *self = static_cast<KWinFakeInputKeyPoster *>(data);
    const QByteArrayView named(interface);
    if (isKWinGlobal(named)) {
        self->isKWin_ = true;
    } else if (named == org_kde_kwin_fake_input_interface.name && !self->fakeInput_
               && version >= kKeyboardVersion) {
        self->isKWin_ = true;
        self->fakeInput_ = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kKeyboardVersion));
    }
}

void KWinFakeInputKeyPoster::onGlobalRemove(void *, wl_registry *, uint32_t)
{}

bool KWinFakeInputKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
{
    std::vector<uint32_t> held{KEY_LEFTCTRL};
    if (shortcut == PasteShortcut::terminal)
        held.push_back(KEY_LEFTSHIFT);
    for (const uint32_t key : held)
        org_kde_kwin_fake_input_keyboard_key(fakeInput_, key, kPressed);
    org_kde_kwin_fake_input_keyboard_key(fakeInput_, KEY_V, kPressed);
    org_kde_kwin_fake_input_keyboard_key(fakeInput_, KEY_V, kReleased);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        org_kde_kwin_fake_input_keyboard_key(fakeInput_, *it, kReleased);
    if (wl_display_roundtrip(display_) < 0) {
        qCWarning(lcPlatform) << "key poster: KWin closed our fake-input connection";
        return false;
    }
    return true;
}

} // namespace wendle
