#pragma once

#include "TestSupport.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendle::test {

// A keyboard as the kernel would present it: a FIFO at a path the source reads, fed with
// `struct input_event` records. Closing our end is the keyboard being unplugged (the reader
// sees end of file).
class FedKeyboard {
public:
    explicit FedKeyboard(QString path)
        : path_(std::move(path))
    {}
    ~FedKeyboard() { unplug(); }

    // Created under another name and moved into place, so the source never sees a FIFO that
    // has no writer yet.
    void plug()
    {
        const QByteArray staging = QFile::encodeName(path_ + QStringLiteral(".new"));
        ASSERT_EQ(::mkfifo(staging.constData(), 0600), 0);
        fd_ = ::open(staging.constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
        ASSERT_EQ(::rename(staging.constData(), QFile::encodeName(path_).constData()), 0);
    }

    void unplug()
    {
        if (fd_ < 0)
            return;
        ::close(fd_);
        fd_ = -1;
        ::unlink(QFile::encodeName(path_).constData());
    }

    void send(quint16 type, quint16 code, qint32 value)
    {
        input_event event{};
        event.type = type;
        event.code = code;
        event.value = value;
        ASSERT_EQ(::write(fd_, &event, sizeof event), ssize_t(sizeof event));
    }
    // One key event and its frame's end, as the kernel reports it.
    void key(quint16 code, qint32 value)
    {
        send(EV_KEY, code, value);
        send(EV_SYN, SYN_REPORT, 0);
    }
    void fn(qint32 value) { key(KEY_FN, value); }

    // Until the reader has taken everything sent, and the steps it queued have run.
    void waitUntilRead()
    {
        ASSERT_TRUE(test::spinUntil([this] {
            int unread = 0;
            return ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0;
        }));
        test::drainEvents();
    }

    const QString &path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};

} // namespace wendle::test
