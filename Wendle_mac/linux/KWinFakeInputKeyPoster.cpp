#include "KWinFakeInputKeyPoster.h"

#include "ProcessPrivacy.h"
#include "WaylandGlobals.h"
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
bool isKWin(const WaylandGlobals &globals)
{
    return globals.offers("org_kde_plasma_virtual_desktop_management")
        || globals.offers("kde_output_device_v2") || globals.offers("org_kde_plasma_shell");
}

} // namespace

KWinFakeInputKeyPoster::Connection KWinFakeInputKeyPoster::connect(const QString &applicationName,
                                                                   const QByteArray &displayName)
{
    // KWin reads who we are as it takes the connection and checks it as we bind its keyboard.
    const ShownToTheCompositor shown;
    std::unique_ptr<WaylandGlobals> globals = WaylandGlobals::connect(displayName);
    if (!globals)
        return {};
    std::unique_ptr<KWinFakeInputKeyPoster> poster(new KWinFakeInputKeyPoster(std::move(globals)));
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

KWinFakeInputKeyPoster::KWinFakeInputKeyPoster(std::unique_ptr<WaylandGlobals> globals)
    : globals_(std::move(globals))
{}

KWinFakeInputKeyPoster::~KWinFakeInputKeyPoster()
{
    if (fakeInput_)
        org_kde_kwin_fake_input_destroy(fakeInput_);
}

KWinFakeInputKeyPoster::Availability KWinFakeInputKeyPoster::bind(const QString &applicationName)
{
    fakeInput_ = globals_->bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface, kKeyboardVersion);
    if (!fakeInput_)
        return isKWin(*globals_) ? Availability::notAllowed : Availability::notKWin;
    // KWin drops the events of a device that has not said who it is.
    org_kde_kwin_fake_input_authenticate(fakeInput_, applicationName.toUtf8().constData(),
                                         "Pastes dictated text at the cursor");
    return globals_->roundTrip() ? Availability::connected : Availability::noCompositor;
}

QCoro::Task<bool> KWinFakeInputKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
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
    if (!globals_->roundTrip()) {
        qCWarning(lcPlatform) << "key poster: KWin closed our fake-input connection";
        co_return false;
    }
    co_return true;
}

} // namespace wendle
