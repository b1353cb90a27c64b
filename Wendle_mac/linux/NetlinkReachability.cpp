/*
 * Tracks whether the machine is online by reading the kernel's routing tables over rtnetlink on a
 * worker thread. The constructor opens a subscribed notification socket, a request socket and a
 * wake eventfd, and start launches run. run takes a first reading, then polls the notification
 * socket and the eventfd. Each reading dumps every link to collect the usable interfaces, then
 * dumps every route to check whether a main-table unicast default route leaves through one of
 * them. The parsing helpers check lengths before reading any header or attribute, and the
 * destructor signals the eventfd so run returns before the thread is joined.
 */
#include "NetlinkReachability.h"

#include "core/Logging.h"

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace wendle {

namespace {

// Large enough for any one datagram of a dump: the kernel sizes dump messages by the reader's
// buffer, up to 32 KiB.
constexpr std::size_t receiveBufferSize = 64 * 1024;
// A dump interrupted by a concurrent change is asked again this many times; a later
// notification brings a further reading anyway.
constexpr int dumpAttempts = 3;

// Copies through memcpy rather than dereferencing a cast pointer, so attribute bytes that are not
// aligned for T are still read without undefined behavior.
template <typename T>
T readValue(const void *from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

const nlmsghdr *firstMessage(const std::byte *buffer)
{
    return reinterpret_cast<const nlmsghdr *>(buffer);
}

// Moves past the message by its aligned length and lowers left by the same amount, never below 0,
// so messageFits ends the walk. For example, left 100 and nlmsg_len 30 give a step of 32 and leave
// 68.
const nlmsghdr *nextMessage(const nlmsghdr *message, std::size_t &left)
{
    const std::size_t step = NLMSG_ALIGN(message->nlmsg_len);
    left = step < left ? left - step : 0;
    return reinterpret_cast<const nlmsghdr *>(reinterpret_cast<const std::byte *>(message) + step);
}

bool messageFits(const nlmsghdr *message, std::size_t left)
{
    // The short-circuit order checks that a whole header is present before nlmsg_len is read, and
    // a claimed length larger than the received bytes stops the walk.
    return left >= sizeof(nlmsghdr) && message->nlmsg_len >= sizeof(nlmsghdr) && message->nlmsg_len <= left;
}

template <typename Body>
const Body *payload(const nlmsghdr *message)
{
    // Null means the message is too short to hold a Body after its header, so every caller checks
    // for null before reading any field.
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(Body)))
        return nullptr;
    return reinterpret_cast<const Body *>(reinterpret_cast<const std::byte *>(message) + NLMSG_HDRLEN);
}

// Calls visit(type, data, length) for each attribute in [begin, begin + length).
template <typename Visit>
void forEachAttribute(const std::byte *begin, std::size_t length, Visit &&visit)
{
    while (length >= sizeof(rtattr)) {
        const auto *attribute = reinterpret_cast<const rtattr *>(begin);
        // An attribute must claim at least its own header and no more than what remains; a bad
        // length ends the walk instead of reading past the data.
        if (attribute->rta_len < sizeof(rtattr) || attribute->rta_len > length)
            return;
        visit(attribute->rta_type, begin + RTA_LENGTH(0), attribute->rta_len - RTA_LENGTH(0));
        const std::size_t step = RTA_ALIGN(attribute->rta_len);
        // The last attribute may lack its alignment padding, so a step that reaches the end stops
        // the loop rather than letting length wrap around.
        if (step >= length)
            return;
        begin += step;
        length -= step;
    }
}

template <typename Body>
void forEachAttributeAfter(const nlmsghdr *message, const Body *body, auto &&visit)
{
    // Attributes start after the aligned header and the aligned body; a message no longer than
    // that has none.
    const std::size_t offset = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(Body));
    if (message->nlmsg_len <= offset)
        return;
    forEachAttribute(reinterpret_cast<const std::byte *>(body) + NLMSG_ALIGN(sizeof(Body)),
                     message->nlmsg_len - offset, visit);
}

// The interfaces a unicast default route of the main table leaves through.
std::vector<int> defaultRouteInterfaces(const nlmsghdr *message)
{
    std::vector<int> interfaces;
    const rtmsg *route = payload<rtmsg>(message);
    if (message->nlmsg_type != RTM_NEWROUTE || !route)
        return interfaces;
    // A zero-length destination prefix marks a default route; other families, other prefixes and
    // non-unicast routes give no interfaces.
    if ((route->rtm_family != AF_INET && route->rtm_family != AF_INET6) || route->rtm_dst_len != 0
        || route->rtm_type != RTN_UNICAST)
        return interfaces;
    // The header holds only 8 bits of the table id; the attribute, when present, holds all 32.
    std::uint32_t table = route->rtm_table;
    forEachAttributeAfter(message, route, [&](unsigned short type, const std::byte *data, std::size_t size) {
        if (type == RTA_TABLE && size >= sizeof(std::uint32_t)) {
            table = readValue<std::uint32_t>(data);
        } else if (type == RTA_OIF && size >= sizeof(std::int32_t)) {
            interfaces.push_back(readValue<std::int32_t>(data));
        } else if (type == RTA_MULTIPATH) {
            // A multipath route lists its next hops, each with its own interface.
            while (size >= sizeof(rtnexthop)) {
                const auto hop = readValue<rtnexthop>(data);
                // Each next hop gets the same bounds checks as an attribute, so a corrupt rtnh_len
                // stops the walk inside this attribute only.
                if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > size)
                    break;
                interfaces.push_back(hop.rtnh_ifindex);
                const std::size_t step = RTNH_ALIGN(hop.rtnh_len);
                if (step >= size)
                    break;
                data += step;
                size -= step;
            }
        }
    });
    // The table is known only after every attribute has been visited, so interfaces are gathered
    // first and dropped here when the route is not in the main table.
    if (table != RT_TABLE_MAIN)
        interfaces.clear();
    return interfaces;
}

// The interface of a link message when it is up, running and not the loopback.
std::optional<int> usableInterface(const nlmsghdr *message)
{
    const ifinfomsg *link = payload<ifinfomsg>(message);
    if (message->nlmsg_type != RTM_NEWLINK || !link)
        return std::nullopt;
    const unsigned flags = link->ifi_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK))
        return link->ifi_index;
    return std::nullopt;
}

// Whether a datagram came from the kernel (port 0), not from a process that sends to our socket.
// One message read from a netlink socket into the buffer: its size (negative with errno set on
// failure), its flags, and whether the kernel sent it: another process could send answers of
// its own.
struct Received {
    ssize_t size = -1;
    int flags = 0;
    bool fromKernel = false;
};

// recvmsg is used so the sender address is filled in; fromKernel needs a complete netlink address
// with port 0. msg_flags carries MSG_TRUNC for the caller.
Received receive(int socket, std::vector<std::byte> &buffer, int flags)
{
    iovec part{buffer.data(), buffer.size()};
    sockaddr_nl sender{};
    msghdr header{};
    header.msg_name = &sender;
    header.msg_namelen = sizeof sender;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    Received received;
    received.size = recvmsg(socket, &header, flags);
    received.flags = header.msg_flags;
    received.fromKernel =
        header.msg_namelen >= sizeof sender && sender.nl_family == AF_NETLINK && sender.nl_pid == 0;
    return received;
}

enum class DumpResult {
    complete,
    interrupted,
    failed
};

class Dumper {
public:
    explicit Dumper(int socket)
        : socket_(socket)
        , buffer_(receiveBufferSize)
    {}

    // Asks for every object of one kind and hands each answer message to visit.
    template <typename Body, typename Visit>
    DumpResult dump(std::uint16_t type, Body body, Visit &&visit)
    {
        struct {
            nlmsghdr header;
            Body body;
        } request{};
        // nlmsg_len covers the header plus the body. A fresh sequence number lets the loop below
        // skip answers left over from an earlier dump.
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Body));
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = ++sequence_;
        request.body = body;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(socket_, &request, request.header.nlmsg_len, 0,
                   reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel)
            < 0) {
            qCWarning(lcPlatform) << "netlink: cannot ask for a table dump:" << std::strerror(errno);
            return DumpResult::failed;
        }

        // One dump can span many datagrams, each holding several messages, so datagrams are read
        // until NLMSG_DONE.
        bool interrupted = false;
        for (;;) {
            const Received received = receive(socket_, buffer_, 0);
            if (received.size < 0) {
                if (errno == EINTR)
                    continue;
                qCWarning(lcPlatform) << "netlink: table dump failed:" << std::strerror(errno);
                return DumpResult::failed;
            }
            if (!received.fromKernel)
                continue;
            // A truncated datagram has lost messages that cannot be recovered, so the whole dump
            // fails.
            if (received.flags & MSG_TRUNC) {
                qCWarning(lcPlatform) << "netlink: a table dump message did not fit the buffer";
                return DumpResult::failed;
            }
            std::size_t left = std::size_t(received.size);
            for (const nlmsghdr *message = firstMessage(buffer_.data()); messageFits(message, left);
                 message = nextMessage(message, left)) {
                if (message->nlmsg_seq != sequence_)
                    continue;
                // A dump flagged as interrupted on any message may be inconsistent. Reading still
                // goes on to NLMSG_DONE so the rest of that dump does not stay queued in the
                // socket.
                if (message->nlmsg_flags & NLM_F_DUMP_INTR)
                    interrupted = true;
                if (message->nlmsg_type == NLMSG_DONE)
                    return interrupted ? DumpResult::interrupted : DumpResult::complete;
                if (message->nlmsg_type == NLMSG_ERROR) {
                    // The error payload holds a negated errno; a message too short to hold it is
                    // reported as EPROTO.
                    const nlmsgerr *error = payload<nlmsgerr>(message);
                    qCWarning(lcPlatform) << "netlink: the kernel refused a table dump:"
                                          << std::strerror(error ? -error->error : EPROTO);
                    return DumpResult::failed;
                }
                visit(message);
            }
        }
    }

private:
    int socket_;
    std::uint32_t sequence_ = 0;
    std::vector<std::byte> buffer_;
};

// One reading of the tables; nothing when the kernel could not be asked.
std::optional<bool> readOnline(Dumper &dumper)
{
    // Links are dumped before routes because the route check needs the set of usable interfaces. A
    // failed dump gives up at once. An interrupted one repeats both dumps, and after dumpAttempts
    // interrupted tries there is no reading.
    for (int attempt = 0; attempt < dumpAttempts; ++attempt) {
        std::set<int> usable;
        ifinfomsg anyLink{};
        anyLink.ifi_family = AF_UNSPEC;
        const DumpResult links = dumper.dump(RTM_GETLINK, anyLink, [&](const nlmsghdr *message) {
            if (auto index = usableInterface(message))
                usable.insert(*index);
        });
        if (links == DumpResult::failed)
            return std::nullopt;

        bool online = false;
        rtmsg anyRoute{};
        anyRoute.rtm_family = AF_UNSPEC;
        const DumpResult routes = dumper.dump(RTM_GETROUTE, anyRoute, [&](const nlmsghdr *message) {
            // One usable interface is enough. A default route through interface 2 counts as online
            // when link 2 is up and running; with link 2 down it counts as offline.
            for (int index : defaultRouteInterfaces(message))
                online = online || usable.contains(index);
        });
        if (routes == DumpResult::failed)
            return std::nullopt;
        if (links == DumpResult::complete && routes == DumpResult::complete)
            return online;
    }
    return std::nullopt;
}

// Reads every waiting notification; their content does not matter, only that the kernel sent
// one: whether it did. An overrun (ENOBUFS) lost some of them, which a fresh reading covers.
bool drain(int socket, std::vector<std::byte> &buffer)
{
    bool changed = false;
    for (;;) {
        // The socket is drained without blocking until a non-EINTR error, normally EAGAIN.
        // Datagrams from senders other than the kernel are read and dropped without counting as a
        // change.
        const Received received = receive(socket, buffer, MSG_DONTWAIT);
        if (received.size >= 0)
            changed = changed || received.fromKernel;
        else if (errno == ENOBUFS)
            changed = true;
        else if (errno != EINTR)
            return changed;
    }
}

} // namespace

NetlinkReachability::NetlinkReachability()
{
    // The notification socket does not block, so drain can empty it. The request socket blocks, so
    // a dump waits for its answers.
    events_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    requests_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups =
        RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    // If any setup step fails, all three descriptors are closed and set to -1, so start never
    // launches a worker and the handler is never called.
    if (events_ < 0 || requests_ < 0 || wake_ < 0
        || bind(events_, reinterpret_cast<const sockaddr *>(&groups), sizeof groups) < 0) {
        qCWarning(lcPlatform) << "netlink: cannot watch the network, it counts as reachable:"
                              << std::strerror(errno);
        for (int *fd : {&events_, &requests_, &wake_}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }
}

NetlinkReachability::~NetlinkReachability()
{
    // A worker exists only if start ran. The eventfd write wakes its poll so run returns, and only
    // after the join are the descriptors closed.
    if (worker_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
        worker_.join();
    }
    for (int fd : {events_, requests_, wake_})
        if (fd >= 0)
            close(fd);
}

void NetlinkReachability::start(Handler handler)
{
    // Ignored when setup failed or a worker already runs, so a second handler is dropped.
    if (events_ < 0 || worker_.joinable())
        return;
    // The thread holds this and runs the handler on the worker, not on the caller's thread; the
    // destructor's join keeps this valid for the thread's whole run.
    worker_ = std::thread([this, handler = std::move(handler)] { run(handler); });
}

void NetlinkReachability::run(const Handler &handler)
{
    Dumper dumper(requests_);
    std::vector<std::byte> scratch(receiveBufferSize);
    // With nothing reported yet, the first successful reading always reaches the handler. A failed
    // reading changes nothing and calls nothing.
    std::optional<bool> reported;
    auto report = [&] {
        const std::optional<bool> online = readOnline(dumper);
        if (online && online != reported) {
            reported = online;
            handler(*online);
        }
    };

    report();
    for (;;) {
        std::array<pollfd, 2> watched{{{events_, POLLIN, 0}, {wake_, POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcPlatform) << "netlink: watching stopped:" << std::strerror(errno);
            return;
        }
        // The stop request is checked first, so it ends the loop even while notifications are
        // waiting.
        if (watched[1].revents)
            return;
        // Any number of queued notifications leads to a single reading.
        if (watched[0].revents && drain(events_, scratch))
            report();
    }
}

} // namespace wendle
