#pragma once

#include "core/Pasteboard.h"

#include <QMetaObject>

#include <chrono>
#include <memory>

struct _XDisplay;

namespace wendle {

// The X11 CLIPBOARD selection. Writing goes through QClipboard, which serves our data to other
// programs. Reading another program's data goes through a connection of our own with time
// limits: QClipboard waits up to 5 s per format for an owner that never answers, on the main
// thread.
class X11Pasteboard final : public Pasteboard {
public:
    // How long the owner may take over each answer (a format, or a piece of a large one).
    static constexpr std::chrono::milliseconds defaultSnapshotTimeLimit{300};

    explicit X11Pasteboard(std::chrono::milliseconds snapshotTimeLimit = defaultSnapshotTimeLimit);
    ~X11Pasteboard() override;
    X11Pasteboard(const X11Pasteboard &) = delete;
    X11Pasteboard &operator=(const X11Pasteboard &) = delete;

    qint64 changeCount() override;
    QCoro::Task<PasteboardSnapshot> snapshot() override;
    QCoro::Task<void> writeText(const QString &text) override;
    QCoro::Task<void> restore(const PasteboardSnapshot &snapshot) override;
    // Counted as Qt serves the text to other programs.
    std::optional<int> textReads() override { return *textReads_; }

private:
    PasteboardSnapshot readOwnContents() const;
    PasteboardSnapshot readForeignContents();
    void scrubReadBuffer();
    void noteOwnWrite();

    std::chrono::milliseconds snapshotTimeLimit_;
    _XDisplay *display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long clipboardAtom_ = 0;
    unsigned long targetsAtom_ = 0;
    unsigned long incrAtom_ = 0;
    unsigned long utf8Atom_ = 0;
    unsigned long propertyAtom_ = 0;
    // The window through which Qt owns the selection, learnt at our first write.
    unsigned long qtOwnerWindow_ = 0;
    // Owner right after our last write; a different owner later is a write by someone else,
    // seen at once, before Qt has processed the selection events.
    unsigned long ownerAtOwnWrite_ = 0;
    qint64 changeCount_ = 0;
    // Reads of the text of the last writeText; each write starts a new count.
    std::shared_ptr<int> textReads_ = std::make_shared<int>(0);
    QMetaObject::Connection changedConnection_;
};

} // namespace wendle
