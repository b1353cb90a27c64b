#include "TestSupport.h"

#include "core/SecretStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThreadPool>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace wendle::test {

namespace {

// Counts what the main thread delivers, apart from the sentinel and timer ticks, while it lives.
class DeliveryCounter final : public QObject {
public:
    explicit DeliveryCounter(const QObject *sentinel)
        : sentinel_(sentinel)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~DeliveryCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count() const { return count_; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // A running animation's timer would keep every round busy; timers are time, not queue.
        if (receiver != sentinel_ && event->type() != QEvent::Timer)
            ++count_;
        return false;
    }

private:
    const QObject *sentinel_;
    int count_ = 0;
};

// Marks the end of a round: the event posted to it last.
class Sentinel final : public QObject {
public:
    explicit Sentinel(QEvent::Type type)
        : type_(type)
    {}
    bool reached() const { return reached_; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != type_)
            return QObject::event(event);
        reached_ = true;
        return true;
    }

private:
    QEvent::Type type_;
    bool reached_ = false;
};

} // namespace

void drainEvents()
{
    // The sentinel is an event of its own type, not a queued call, so that a test can count the
    // queued calls that a drain delivers.
    static const auto sentinelType = QEvent::Type(QEvent::registerEventType());
    // Enough rounds for any chain of queued continuations; a queue that never settles (a
    // socket that keeps delivering) ends the drain here.
    constexpr int maxRounds = 100;
    for (int round = 0; round < maxRounds; ++round) {
        Sentinel sentinel(sentinelType);
        DeliveryCounter delivered(&sentinel);
        QCoreApplication::postEvent(&sentinel, new QEvent(sentinelType));
        while (!sentinel.reached())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (delivered.count() == 0)
            return;
    }
}

void endWithThisProcess(QProcess &process)
{
    process.setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // This process may have ended before the request took hold.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

void settleKeyring()
{
    // Twice: an answer may start another call (a read before a check, a search before a read).
    for (int round = 0; round < 2; ++round) {
        SecretStore::workers().waitForDone();
        drainEvents();
    }
}

} // namespace wendle::test
