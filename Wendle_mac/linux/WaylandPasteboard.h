#pragma once

#include "core/Pasteboard.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <chrono>
#include <list>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;
struct zwlr_data_control_offer_v1;

namespace wendle {

// The Wayland clipboard of a Wayland session, the one native programs paste from, read and
// written through the compositor's data-control protocol (wlroots compositors, KWin), which
// needs no focus: our program runs on XWayland and has no Wayland window of its own. Events
// come in on the main loop through a connection of our own. Reading another program's data is
// bounded in time, as on X11: its owner writes into a pipe, and one that never finishes is
// left out.
class WaylandPasteboard final : public Pasteboard {
public:
    static constexpr std::chrono::milliseconds defaultSnapshotTimeLimit{300};

    // Connects to the compositor that WAYLAND_DISPLAY names (or displayName); null when there is
    // none or it offers no data-control protocol, as mutter does.
    static std::unique_ptr<WaylandPasteboard> connect(
        const QByteArray &displayName = {},
        std::chrono::milliseconds snapshotTimeLimit = defaultSnapshotTimeLimit);
    ~WaylandPasteboard() override;
    WaylandPasteboard(const WaylandPasteboard &) = delete;
    WaylandPasteboard &operator=(const WaylandPasteboard &) = delete;

    qint64 changeCount() override;
    QCoro::Task<PasteboardSnapshot> snapshot() override;
    QCoro::Task<void> writeText(const QString &text) override;
    QCoro::Task<void> restore(const PasteboardSnapshot &snapshot) override;

private:
    struct Offer;
    struct Source;
    struct Transfer;

    WaylandPasteboard(wl_display *display, std::chrono::milliseconds snapshotTimeLimit);
    bool bind();
    void dispatchIncoming();
    // Sends what is queued and takes every answer up to now, so the state below is current.
    bool roundTrip();
    void offerAsSelection(const PasteboardSnapshot &formats);
    PasteboardSnapshot readOffer(const Offer &offer);
    void send(Source &source, const char *mimeType, int fd);

    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);
    static void onDataOffer(void *data, zwlr_data_control_device_v1 *device,
                            zwlr_data_control_offer_v1 *offer);
    static void onSelection(void *data, zwlr_data_control_device_v1 *device,
                            zwlr_data_control_offer_v1 *offer);
    static void onFinished(void *data, zwlr_data_control_device_v1 *device);
    static void onOfferType(void *data, zwlr_data_control_offer_v1 *offer, const char *mimeType);
    static void onSend(void *data, zwlr_data_control_source_v1 *source, const char *mimeType, int32_t fd);
    static void onCancelled(void *data, zwlr_data_control_source_v1 *source);

    std::chrono::milliseconds snapshotTimeLimit_;
    wl_display *display_;
    wl_registry *registry_ = nullptr;
    wl_seat *seat_ = nullptr;
    zwlr_data_control_manager_v1 *manager_ = nullptr;
    zwlr_data_control_device_v1 *device_ = nullptr;
    std::unique_ptr<QSocketNotifier> incoming_;
    // The selection as last announced, and offers announced but not yet the selection.
    std::unique_ptr<Offer> selection_;
    std::list<std::unique_ptr<Offer>> pendingOffers_;
    // Our sources: the one that is the selection (while it is) is the last; older ones stay
    // until the compositor cancels them.
    std::list<std::unique_ptr<Source>> sources_;
    Source *ownSelection_ = nullptr;
    std::list<std::unique_ptr<Transfer>> transfers_;
    qint64 changeCount_ = 0;
};

} // namespace wendle
