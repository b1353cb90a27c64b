/*
 * Mirrors the compositor's clipboard over a private Wayland connection and writes to it through
 * the data-control protocol. bind() takes the seat and manager from the registry, creates the
 * device and then hands the display's fd to the Qt loop, where dispatchIncoming runs the
 * callbacks. Announced offers wait in pendingOffers_ until onSelection makes one selection_, which
 * snapshot() reads through pipes with time limits. A write creates a Source that becomes
 * ownSelection_; onSend answers readers with non-blocking Transfers, and onCancelled retires
 * sources. changeCount_ rises on each own write and each foreign selection, and roundTrip brings
 * it up to date before it is read.
 */
#include "WaylandPasteboard.h"

#include "PipeTransfer.h"

#include "core/Logging.h"

#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace wendle {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Plain text under the names programs ask for: MIME types for Wayland programs, X11's target
// names for XWayland's bridge (which hands them on to X clients).
constexpr const char *textTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                     "STRING"};

} // namespace

// Owns the offer proxy and the MIME types announced for it; destroying the Offer destroys the
// proxy, so every Offer must go before the display disconnects.
struct WaylandPasteboard::Offer {
    explicit Offer(zwlr_data_control_offer_v1 *offer)
        : proxy(offer)
    {}
    ~Offer() { zwlr_data_control_offer_v1_destroy(proxy); }
    Offer(const Offer &) = delete;
    Offer &operator=(const Offer &) = delete;

    zwlr_data_control_offer_v1 *proxy;
    QList<QByteArray> types;
};

// Owns the source proxy and the formats promised through it; kept after being replaced so late
// send requests for it can still be answered until the compositor cancels it.
struct WaylandPasteboard::Source {
    Source(zwlr_data_control_source_v1 *source, PasteboardSnapshot contents)
        : proxy(source)
        , formats(std::move(contents))
    {}
    ~Source() { zwlr_data_control_source_v1_destroy(proxy); }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    zwlr_data_control_source_v1 *proxy;
    PasteboardSnapshot formats;
};

// One format on its way to a reader, written as the pipe takes it so that a slow reader never
// holds up the main thread.
struct WaylandPasteboard::Transfer {
    // Takes the pipe fd over, and the destructor closes it; the notifier has no Qt parent and is
    // only released through deleteLater.
    Transfer(int pipe, QByteArray bytes)
        : fd(pipe)
        , data(std::move(bytes))
        , notifier(new QSocketNotifier(pipe, QSocketNotifier::Write))
    {}
    // The notifier may be the one whose signal is running.
    ~Transfer()
    {
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(fd);
        forgetBytes(data);
    }
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    // Writes what the pipe takes now; true when nothing more is to be written (all of it, or
    // the reader went away).
    bool writeSome()
    {
        // Example: 10 bytes and a pipe with room for 4 leave written at 4; the next write fails
        // with EAGAIN, false is returned, and the notifier's next activation resumes at offset 4.
        while (written < data.size()) {
            const ssize_t n =
                writeWithoutSigpipe(fd, data.constData() + written, size_t(data.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            // EAGAIN means the pipe is full, so wait for the notifier; any other error, such as
            // the reader having closed its end, ends the transfer as done.
            if (n < 0)
                return errno != EAGAIN;
            written += n;
        }
        return true;
    }

    int fd;
    QByteArray data;
    qsizetype written = 0;
    QSocketNotifier *notifier;
};

std::unique_ptr<WaylandPasteboard> WaylandPasteboard::connect(const QByteArray &displayName,
                                                              std::chrono::milliseconds snapshotTimeLimit)
{
    // An empty name passes null, so libwayland picks the display from the environment.
    wl_display *display = wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandPasteboard> pasteboard(new WaylandPasteboard(display, snapshotTimeLimit));
    // On failure the pasteboard is dropped here, and its destructor tears down whatever bind()
    // created and disconnects.
    if (!pasteboard->bind())
        return nullptr;
    return pasteboard;
}

WaylandPasteboard::WaylandPasteboard(wl_display *display, std::chrono::milliseconds snapshotTimeLimit)
    : snapshotTimeLimit_(snapshotTimeLimit)
    , display_(display)
{}

// Children go before parents: transfers, offers and sources, then device, manager, seat and
// registry; the notifier is dropped before the disconnect closes the fd it watches.
WaylandPasteboard::~WaylandPasteboard()
{
    transfers_.clear();
    selection_.reset();
    pendingOffers_.clear();
    sources_.clear();
    if (device_)
        zwlr_data_control_device_v1_destroy(device_);
    if (manager_)
        zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    incoming_.reset();
    wl_display_disconnect(display_);
}

bool WaylandPasteboard::bind()
{
    static const wl_registry_listener listener{&WaylandPasteboard::onGlobal,
                                               &WaylandPasteboard::onGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // This first round trip delivers the globals, and onGlobal binds the seat and the manager
    // during it.
    if (wl_display_roundtrip(display_) < 0)
        return false;
    if (!manager_ || !seat_) {
        qCInfo(lcPlatform) << "clipboard: the Wayland compositor offers no data-control protocol";
        return false;
    }
    static const zwlr_data_control_device_v1_listener device{
        &WaylandPasteboard::onDataOffer, &WaylandPasteboard::onSelection, &WaylandPasteboard::onFinished};
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &device, this);
    // The current selection is announced at once.
    if (wl_display_roundtrip(display_) < 0)
        return false;
    // Only from here is the fd watched; until now the round trips themselves dispatched every
    // event.
    incoming_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(incoming_.get(), &QSocketNotifier::activated, [this] { dispatchIncoming(); });
    return true;
}

void WaylandPasteboard::onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                                 uint32_t version)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    const QByteArrayView named(interface);
    // The first seat is the user's: desktops have one.
    if (named == wl_seat_interface.name && !self->seat_) {
        self->seat_ = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (named == zwlr_data_control_manager_v1_interface.name && !self->manager_ && version >= 1) {
        self->manager_ = static_cast<zwlr_data_control_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}

void WaylandPasteboard::onGlobalRemove(void *, wl_registry *, uint32_t)
{}

void WaylandPasteboard::onDataOffer(void *data, zwlr_data_control_device_v1 *,
                                    zwlr_data_control_offer_v1 *offer)
{
    static const zwlr_data_control_offer_v1_listener listener{&WaylandPasteboard::onOfferType};
    auto *self = static_cast<WaylandPasteboard *>(data);
    // The list holds owning pointers, so the Offer's address, given to the listener as its data,
    // stays valid while other offers come and go.
    auto &added = self->pendingOffers_.emplace_back(std::make_unique<Offer>(offer));
    zwlr_data_control_offer_v1_add_listener(offer, &listener, added.get());
}

void WaylandPasteboard::onOfferType(void *data, zwlr_data_control_offer_v1 *, const char *mimeType)
{
    static_cast<Offer *>(data)->types.append(QByteArray(mimeType));
}

void WaylandPasteboard::onSelection(void *data, zwlr_data_control_device_v1 *,
                                    zwlr_data_control_offer_v1 *offer)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    // A null offer means an empty clipboard: selection_ stays empty and the previous Offer is
    // destroyed.
    self->selection_.reset();
    for (auto it = self->pendingOffers_.begin(); it != self->pendingOffers_.end(); ++it) {
        if ((*it)->proxy == offer) {
            self->selection_ = std::move(*it);
            break;
        }
    }
    // Each offer is announced right before the selection it is for.
    self->pendingOffers_.clear();
    // Our own write is announced back to us too; it was counted when we made it.
    if (!self->ownSelection_)
        ++self->changeCount_;
}

void WaylandPasteboard::onFinished(void *data, zwlr_data_control_device_v1 *)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    qCWarning(lcPlatform) << "clipboard: the compositor ended our access to the Wayland clipboard";
    // Without a device, offerAsSelection writes nothing and no further selection events arrive.
    zwlr_data_control_device_v1_destroy(self->device_);
    self->device_ = nullptr;
}

void WaylandPasteboard::onSend(void *data, zwlr_data_control_source_v1 *source, const char *mimeType,
                               int32_t fd)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    // A source no longer in the list gets its fd closed, so the reader sees end of file at once.
    for (const auto &own : self->sources_) {
        if (own->proxy == source) {
            self->send(*own, mimeType, fd);
            return;
        }
    }
    ::close(fd);
}

void WaylandPasteboard::onCancelled(void *data, zwlr_data_control_source_v1 *source)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    for (auto it = self->sources_.begin(); it != self->sources_.end(); ++it) {
        if ((*it)->proxy != source)
            continue;
        // Replaced by someone else's selection, not by our own next one.
        if (it->get() == self->ownSelection_) {
            self->ownSelection_ = nullptr;
            ++self->changeCount_;
        }
        // Erasing destroys the Source and, with it, its proxy.
        self->sources_.erase(it);
        return;
    }
}

void WaylandPasteboard::dispatchIncoming()
{
    // libwayland's read sequence: prepare_read fails while events are queued, so those are
    // dispatched first; the zero-timeout poll keeps the main thread from blocking when the fd has
    // nothing to read.
    while (wl_display_prepare_read(display_) != 0)
        wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    wl_display_dispatch_pending(display_);
    if (const int error = wl_display_get_error(display_)) {
        qCWarning(lcPlatform) << "clipboard: the connection to the Wayland compositor failed:"
                              << std::strerror(error);
        // Disabled so that a broken connection, whose fd may stay readable, does not wake the loop
        // again and again.
        incoming_->setEnabled(false);
    }
}

bool WaylandPasteboard::roundTrip()
{
    return wl_display_roundtrip(display_) >= 0;
}

qint64 WaylandPasteboard::changeCount()
{
    // Selections announced since the last dispatch are taken in, and counted, before the count is
    // returned.
    roundTrip();
    return changeCount_;
}

QCoro::Task<PasteboardSnapshot> WaylandPasteboard::snapshot()
{
    // A failed connection reads as an empty clipboard.
    if (!roundTrip())
        co_return PasteboardSnapshot();
    // Asking ourselves through the compositor would wait for this very thread.
    if (ownSelection_)
        co_return ownSelection_->formats;
    if (!selection_)
        co_return PasteboardSnapshot();
    co_return readOffer(*selection_);
}

// Asks for each clipboard type once, each through its own pipe. After the first answer that fails,
// the rest are only listed as unread and never requested, so one stuck owner costs at most one
// wait.
PasteboardSnapshot WaylandPasteboard::readOffer(const Offer &offer)
{
    // The limit is on each answer: an owner slowed by a loaded machine still gives it all.
    const SteadyTime giveUp = std::chrono::steady_clock::now() + snapshotTotalLimit;
    PasteboardSnapshot snapshot;
    for (const QByteArray &type : offer.types) {
        const QString name = QString::fromUtf8(type);
        if (!isClipboardDataType(name) || holdsType(snapshot, name) || snapshot.unread.contains(name))
            continue;
        if (snapshot.incomplete) {
            snapshot.unread.append(name);
            continue;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            break;
        zwlr_data_control_offer_v1_receive(offer.proxy, type.constData(), fds[1]);
        wl_display_flush(display_);
        ::close(fds[1]);
        // The first answer gets snapshotTimeLimit_; once the owner has answered, it is known to be
        // alive and gets at least liveOwnerAnswerLimit.
        const auto answerLimit =
            snapshot.isEmpty() ? snapshotTimeLimit_ : std::max(snapshotTimeLimit_, liveOwnerAnswerLimit);
        std::optional<QByteArray> data = readToEnd(fds[0], answerLimit, giveUp);
        ::close(fds[0]);
        if (!data) {
            snapshot.incomplete = true;
            snapshot.unread.append(name);
            continue;
        }
        snapshot.append({name, *data});
    }
    if (snapshot.incomplete)
        snapshot.warnIncomplete();
    return snapshot;
}

QCoro::Task<void> WaylandPasteboard::writeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    PasteboardSnapshot formats;
    // The same UTF-8 bytes go under each of the five names in textTypes.
    for (const char *type : textTypes)
        formats.append({QString::fromLatin1(type), utf8});
    offerAsSelection(formats);
    co_return;
}

QCoro::Task<void> WaylandPasteboard::restore(const PasteboardSnapshot &snapshot)
{
    offerAsSelection(snapshot);
    co_return;
}

void WaylandPasteboard::offerAsSelection(const PasteboardSnapshot &formats)
{
    static const zwlr_data_control_source_v1_listener listener{&WaylandPasteboard::onSend,
                                                               &WaylandPasteboard::onCancelled};
    // Counted here; the echo of this selection arrives after ownSelection_ is set below, so
    // onSelection does not count it again.
    ++changeCount_;
    if (!device_) {
        qCWarning(lcPlatform) << "clipboard: no access to the Wayland clipboard; nothing written";
        return;
    }
    auto &source = sources_.emplace_back(
        std::make_unique<Source>(zwlr_data_control_manager_v1_create_data_source(manager_), formats));
    zwlr_data_control_source_v1_add_listener(source->proxy, &listener, this);
    // Every type is offered before set_selection, which hands the source to the compositor.
    for (const PasteboardFormat &format : formats)
        zwlr_data_control_source_v1_offer(source->proxy, format.type.toUtf8().constData());
    zwlr_data_control_device_v1_set_selection(device_, source->proxy);
    // Set before the round trip, so the echoed selection event finds it already in place.
    ownSelection_ = source.get();
    // Returns once the compositor has made it the selection and told the focused program: a
    // paste shortcut sent after this, on any connection, reaches that program behind the news,
    // so it reads our text and not the selection it knew before.
    roundTrip();
}

void WaylandPasteboard::send(Source &source, const char *mimeType, int fd)
{
    const QString type = QString::fromUtf8(mimeType);
    const PasteboardFormat *format = nullptr;
    // The first format with exactly the requested type answers; a type that was never offered
    // closes the fd, so the reader gets nothing.
    for (const PasteboardFormat &offered : std::as_const(source.formats))
        if (!format && offered.type == type)
            format = &offered;
    if (!format) {
        ::close(fd);
        return;
    }
    // Non-blocking, so a full pipe gives EAGAIN instead of stalling the main thread.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto &transfer = transfers_.emplace_back(std::make_unique<Transfer>(fd, format->data));
    Transfer *sending = transfer.get();
    auto finishIfDone = [this, sending] {
        if (!sending->writeSome())
            return;
        // Removal destroys the Transfer, which closes the fd and disables the notifier that called
        // this lambda.
        transfers_.remove_if([sending](const auto &each) { return each.get() == sending; });
    };
    QObject::connect(sending->notifier, &QSocketNotifier::activated, finishIfDone);
    // Tried at once: small data often fits the pipe and finishes without waiting for the notifier.
    finishIfDone();
}

} // namespace wendle
