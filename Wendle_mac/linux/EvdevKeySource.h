#pragma once

#include "LogindSession.h"
#include "core/KeyEventSource.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace wendle {

// The hold key read from the kernel's evdev devices (X11 never sees KEY_FN). The key is named
// as the kernel's headers and evtest name it ("KEY_FN", the default; "KEY_RIGHTCTRL"...).
// Without configuration it reads the keyboards under /dev/input that report it; the environment
// variable WENDLE_INPUT_DEVICES, a colon-separated list of paths, replaces that list (tests and
// unusual set-ups feed `struct input_event` records through pipes or FIFOs named there; a path
// that is no evdev device is taken as a keyboard). The folders of the devices are watched with
// inotify, so keyboards that are plugged in, and nodes that become readable (a udev rule or
// the `input` group), are picked up without a restart.
class EvdevKeySource final : public KeyEventSource {
    Q_OBJECT

public:
    // devicePaths empty: WENDLE_INPUT_DEVICES when set, else every /dev/input/event* node.
    explicit EvdevKeySource(QStringList devicePaths = {}, QObject *parent = nullptr);
    ~EvdevKeySource() override;

    bool setHoldKey(const QString &name) override;
    QString holdKeyName() const override;
    Access checkAccess() const override;
    bool open() override;
    bool readsHoldKey() const override { return !devices_.isEmpty(); }

    // Counts the key only while that login session is in front: a press while another
    // session is, or one held as this session comes to the front, starts nothing here, and a
    // hold ends when the session goes to the background.
    void followSession(std::unique_ptr<LogindSession> session);

    // The paths named by WENDLE_INPUT_DEVICES, empty when it is unset.
    static QStringList configuredDevicePaths();

    // What a device is to the source, from the key codes it reports: a keyboard that reports
    // the hold key (read), another keyboard (counts for access only: it reports keys, not
    // only buttons), or another device (a mouse, a touchpad, a lid switch).
    enum class DeviceKind {
        holdKeyKeyboard,
        otherKeyboard,
        otherDevice
    };
    static DeviceKind deviceKind(const std::function<bool(int code)> &reports, int holdKey);

    // What one keyboard's records have left: a partial record awaiting the rest of its bytes,
    // the hold key's state on it, and whether events are being dropped.
    struct RecordState {
        QByteArray pending;
        bool keyDown = false;
        bool dropping = false; // after SYN_DROPPED, until the next SYN_REPORT
    };
    enum class RecordEffect {
        holdKey, // a press, repeat or release of the hold key: keyDown holds its state
        resync // the end of dropped events: the key's state must be asked of the device
    };
    // Reads the whole `struct input_event` records in what state kept and bytes, in order,
    // however the reads split them, and calls effect for each that concerns the hold key.
    static void readRecords(RecordState &state, QByteArrayView bytes, int holdKey,
                            const std::function<void(RecordEffect)> &effect);

private:
    struct Device;

    QStringList candidatePaths() const;
    void watchFolders();
    void onFolderEvent();
    void readDevice(Device &device);
    void closeDevice(const QString &path);
    void updateFlag();

    DeviceKind classify(int fd) const;
    void passOnlyTheHoldKey(int fd) const;

    QStringList explicitPaths_;
    int holdKey_;
    bool active_ = false;
    bool flag_ = false;
    std::unique_ptr<LogindSession> session_;
    // The key went down, or was down, while another session was in front: it counts again
    // once it has been released.
    bool pressedElsewhere_ = false;
    int inotifyFd_ = -1;
    QSocketNotifier *inotifyNotifier_ = nullptr;
    QHash<QString, std::shared_ptr<Device>> devices_;
};

} // namespace wendle
