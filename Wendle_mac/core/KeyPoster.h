#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <memory>

namespace wendle {

// Sends synthetic key strokes to the application that has the keyboard focus.
class KeyPoster {
public:
    // Which paste shortcut the target expects: terminals take the usual one as a control
    // character and paste with a shortcut of their own.
    enum class PasteShortcut {
        standard,
        terminal
    };

    virtual ~KeyPoster() = default;

    // Posts the paste shortcut for the program running as targetProcess (0 when not known);
    // true when its key events were created and sent where that program can receive them.
    // Whether the target acts on them is not known. A poster that waits for another process's
    // answer suspends, never blocks, and ends within its time limit.
    virtual QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) = 0;

    // A paste shortcut for the program running as targetProcess may follow: opens now, without
    // waiting, what sending it needs (a compositor's session), and keeps it open for as long as
    // the returned value is kept. Nothing where nothing needs opening.
    virtual std::shared_ptr<void> prepare(qint64 targetProcess)
    {
        (void)targetProcess;
        return nullptr;
    }
    // Whether prepare may open anything: where it never does, the caller need not find the
    // target early.
    virtual bool preparesPastes() const { return false; }
};

} // namespace wendle
