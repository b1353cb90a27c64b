#include "EvdevKeySource.h"

#include "core/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wendle {

namespace {

constexpr int kLongBits = int(sizeof(unsigned long) * CHAR_BIT);

bool testBit(const unsigned long *bits, int bit)
{
    return (bits[bit / kLongBits] >> (bit % kLongBits)) & 1UL;
}

// Key codes, as opposed to the button codes of mice, joysticks and tablets that share EV_KEY.
bool isKeyCode(int code)
{
    return (code > KEY_RESERVED && code < BTN_MISC) || (code >= KEY_OK && code < BTN_DPAD_UP)
        || (code >= KEY_ALS_TOGGLE && code < BTN_TRIGGER_HAPPY);
}

int openReadOnly(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

struct EvdevKeySource::Device {
    QString path;
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    RecordState records;
};

EvdevKeySource::EvdevKeySource(QStringList devicePaths, QObject *parent)
    : KeyEventSource(parent)
    , explicitPaths_(devicePaths.isEmpty() ? configuredDevicePaths() : std::move(devicePaths))
    , holdKey_(KEY_FN)
{}

bool EvdevKeySource::setHoldKey(const QString &name)
{
    // libevdev knows every KEY_ and BTN_ name of the kernel's headers, as evtest prints them.
    const int code = libevdev_event_code_from_name(EV_KEY, name.toLatin1().constData());
    if (code < 0)
        return false;
    if (code == holdKey_)
        return true;
    holdKey_ = code;
    if (active_) {
        // The keyboards read were chosen for the old key, and a hold of it cannot be followed
        // to its end: it ends now, and the keyboards are chosen again.
        for (const QString &path : devices_.keys())
            closeDevice(path);
        updateFlag();
        open();
    }
    return true;
}

QString EvdevKeySource::holdKeyName() const
{
    const char *name = libevdev_event_code_get_name(EV_KEY, unsigned(holdKey_));
    return name ? QString::fromLatin1(name) : QString::number(holdKey_);
}

EvdevKeySource::DeviceKind EvdevKeySource::deviceKind(const std::function<bool(int code)> &reports,
                                                      int holdKey)
{
    if (reports(holdKey))
        return DeviceKind::holdKeyKeyboard;
    for (int code = KEY_RESERVED + 1; code <= KEY_MAX; ++code)
        if (isKeyCode(code) && reports(code))
            return DeviceKind::otherKeyboard;
    return DeviceKind::otherDevice;
}

EvdevKeySource::DeviceKind EvdevKeySource::classify(int fd) const
{
    unsigned long keyBits[KEY_MAX / kLongBits + 1] = {};
    // A path that does not answer the evdev ioctl (a pipe named in WENDLE_INPUT_DEVICES) is
    // taken as a keyboard that reports the hold key.
    if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keyBits), keyBits) < 0)
        return errno == ENOTTY || errno == EINVAL ? DeviceKind::holdKeyKeyboard : DeviceKind::otherDevice;
    return deviceKind([&](int code) { return testBit(keyBits, code); }, holdKey_);
}

void EvdevKeySource::passOnlyTheHoldKey(int fd) const
{
    // The kernel keeps every other event of the keyboard from this process (Linux 4.4 and
    // later): what the user types never reaches it. EV_SYN always passes, SYN_DROPPED too. A
    // device that refuses (a pipe, an older kernel) is read whole, and the other keys are
    // dropped here as they come.
    unsigned long types[EV_MAX / kLongBits + 1] = {};
    types[EV_KEY / kLongBits] |= 1UL << (EV_KEY % kLongBits);
    unsigned long keys[KEY_MAX / kLongBits + 1] = {};
    keys[holdKey_ / kLongBits] |= 1UL << (holdKey_ % kLongBits);
    input_mask typeMask{EV_SYN, sizeof types, reinterpret_cast<std::uintptr_t>(types)};
    input_mask keyMask{EV_KEY, sizeof keys, reinterpret_cast<std::uintptr_t>(keys)};
    if (::ioctl(fd, EVIOCSMASK, &keyMask) < 0 || ::ioctl(fd, EVIOCSMASK, &typeMask) < 0) {
        if (errno != ENOTTY && errno != EINVAL)
            qCDebug(lcPlatform) << "the kernel passes every key of the keyboard:" << std::strerror(errno);
    }
}

void EvdevKeySource::followSession(std::unique_ptr<LogindSession> session)
{
    session_ = std::move(session);
    connect(session_.get(), &LogindSession::activeChanged, this, &EvdevKeySource::updateFlag);
    updateFlag();
}

EvdevKeySource::~EvdevKeySource()
{
    for (const QString &path : devices_.keys())
        closeDevice(path);
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
}

QStringList EvdevKeySource::configuredDevicePaths()
{
    const QString value = qEnvironmentVariable("WENDLE_INPUT_DEVICES");
    return value.split(u':', Qt::SkipEmptyParts);
}

QStringList EvdevKeySource::candidatePaths() const
{
    if (!explicitPaths_.isEmpty())
        return explicitPaths_;
    QStringList paths;
    const QDir folder(QStringLiteral("/dev/input"));
    for (const QString &name :
         folder.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

KeyEventSource::Access EvdevKeySource::checkAccess() const
{
    bool refused = false;
    for (const QString &path : candidatePaths()) {
        if (devices_.contains(path))
            return Access::granted;
        const int fd = openReadOnly(path);
        if (fd < 0) {
            refused = refused || errno == EACCES || errno == EPERM;
            continue;
        }
        const DeviceKind kind = classify(fd);
        ::close(fd);
        if (kind != DeviceKind::otherDevice)
            return Access::granted;
    }
    return refused ? Access::denied : Access::unknown;
}

bool EvdevKeySource::open()
{
    active_ = true;
    watchFolders();
    bool keyboardReadable = false;
    for (const QString &path : candidatePaths()) {
        if (devices_.contains(path))
            continue;
        const int fd = openReadOnly(path);
        if (fd < 0)
            continue;
        const DeviceKind kind = classify(fd);
        keyboardReadable = keyboardReadable || kind != DeviceKind::otherDevice;
        if (kind != DeviceKind::holdKeyKeyboard) {
            ::close(fd);
            continue;
        }
        passOnlyTheHoldKey(fd);
        auto device = std::make_shared<Device>();
        device->path = path;
        device->fd = fd;
        device->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        Device *raw = device.get();
        connect(device->notifier, &QSocketNotifier::activated, this, [this, raw] { readDevice(*raw); });
        // A keyboard plugged in while the key is held on it starts with the key down.
        unsigned long keys[KEY_MAX / kLongBits + 1] = {};
        if (::ioctl(fd, EVIOCGKEY(sizeof keys), keys) >= 0)
            device->records.keyDown = testBit(keys, holdKey_);
        devices_.insert(path, device);
        qCDebug(lcPlatform) << "reading" << holdKeyName() << "from" << path;
    }
    updateFlag();
    return keyboardReadable || !devices_.isEmpty();
}

void EvdevKeySource::watchFolders()
{
    if (inotifyFd_ >= 0)
        return;
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0)
        return;
    QSet<QString> folders;
    if (explicitPaths_.isEmpty())
        folders.insert(QStringLiteral("/dev/input"));
    for (const QString &path : explicitPaths_)
        folders.insert(QFileInfo(path).absolutePath());
    // IN_ATTRIB: udev grants access by changing a node's mode or ACL after creating it.
    constexpr uint32_t mask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;
    for (const QString &folder : folders)
        ::inotify_add_watch(inotifyFd_, QFile::encodeName(folder).constData(), mask);
    inotifyNotifier_ = new QSocketNotifier(inotifyFd_, QSocketNotifier::Read, this);
    connect(inotifyNotifier_, &QSocketNotifier::activated, this, &EvdevKeySource::onFolderEvent);
}

void EvdevKeySource::onFolderEvent()
{
    alignas(inotify_event) char buffer[4096];
    while (::read(inotifyFd_, buffer, sizeof buffer) > 0) {}
    if (active_)
        open();
    Q_EMIT devicesChanged();
}

void EvdevKeySource::readDevice(Device &device)
{
    char buffer[64 * sizeof(input_event)];
    for (;;) {
        const ssize_t n = ::read(device.fd, buffer, sizeof buffer);
        if (n > 0) {
            readRecords(device.records, QByteArrayView(buffer, n), holdKey_, [&](RecordEffect effect) {
                if (effect == RecordEffect::resync) {
                    unsigned long keys[KEY_MAX / kLongBits + 1] = {};
                    if (::ioctl(device.fd, EVIOCGKEY(sizeof keys), keys) >= 0)
                        device.records.keyDown = testBit(keys, holdKey_);
                    Q_EMIT eventsLost();
                }
                updateFlag();
            });
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // End of file (the last writer of a pipe went away) or ENODEV (unplugged): the keys
        // held on that keyboard are released with it.
        const QString path = device.path;
        closeDevice(path);
        updateFlag();
        Q_EMIT devicesChanged();
        return;
    }
}

void EvdevKeySource::readRecords(RecordState &state, QByteArrayView bytes, int holdKey,
                                 const std::function<void(RecordEffect)> &effect)
{
    state.pending.append(bytes);
    qsizetype offset = 0;
    for (; state.pending.size() - offset >= qsizetype(sizeof(input_event)); offset += sizeof(input_event)) {
        input_event event;
        std::memcpy(&event, state.pending.constData() + offset, sizeof event);
        if (event.type == EV_SYN && event.code == SYN_DROPPED) {
            state.dropping = true;
            continue;
        }
        if (state.dropping) {
            if (event.type != EV_SYN || event.code != SYN_REPORT)
                continue;
            state.dropping = false;
            effect(RecordEffect::resync);
            continue;
        }
        if (event.type != EV_KEY || event.code != holdKey)
            continue;
        // 1 press, 2 auto-repeat (still down), 0 release.
        state.keyDown = event.value != 0;
        effect(RecordEffect::holdKey);
    }
    state.pending.remove(0, offset);
}

void EvdevKeySource::closeDevice(const QString &path)
{
    const std::shared_ptr<Device> device = devices_.take(path);
    if (!device)
        return;
    // The notifier may be the one whose signal is running: delete it later, and close the
    // descriptor only after it no longer watches it.
    device->notifier->setEnabled(false);
    device->notifier->deleteLater();
    ::close(device->fd);
    qCDebug(lcPlatform) << "stopped reading" << path;
}

void EvdevKeySource::updateFlag()
{
    bool down = false;
    for (const auto &device : std::as_const(devices_))
        down = down || device->records.keyDown;
    if (!down)
        pressedElsewhere_ = false;
    else if (session_ && !session_->isActive())
        pressedElsewhere_ = true;
    down = down && !pressedElsewhere_;
    if (down == flag_)
        return;
    flag_ = down;
    Q_EMIT holdKeyChanged(down);
}

} // namespace wendle
