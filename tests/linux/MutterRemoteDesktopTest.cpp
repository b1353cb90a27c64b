// mutter's remote desktop as the paste meets it when mutter is slow or hung: a stand-in for its
// interface, served from this very thread on a bus of the test's own, answers each call late or
// never. A wait on the main thread would starve it (it answers only while our event loop runs).

#include "linux/MutterRemoteDesktop.h"
#include "engine/FocusPaster.h"
#include "linux/MutterRemoteDesktopKeyPoster.h"
#include "linux/MutterRemoteDesktopPasteboard.h"
#include "support/FakeFocusInspector.h"
#include "support/FakePasteboard.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.gnome.Mutter.RemoteDesktop"_s;
const QString kRoot = u"/org/gnome/Mutter/RemoteDesktop"_s;

// mutter's remote desktop: makes sessions and takes their keys and clipboard calls, each
// answered after `delay`, or never.
class SlowMutter final : public QDBusVirtualObject {
public:
    SlowMutter(QDBusConnection bus, std::optional<std::chrono::milliseconds> delay)
        : bus_(std::move(bus))
        , delay_(delay)
    {
        bus_.registerVirtualObject(kRoot, this, QDBusConnection::SubPath);
        bus_.registerService(kService);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        calls << message.member();
        QDBusMessage reply = message.member() == u"CreateSession"
            ? message.createReply(QVariant::fromValue(QDBusObjectPath(kRoot + u"/Session/1"_s)))
            : message.createReply();
        if (delay_)
            QTimer::singleShot(*delay_, this, [this, reply] { bus_.send(reply); });
        return true;
    }

    QStringList calls;

private:
    QDBusConnection bus_;
    std::optional<std::chrono::milliseconds> delay_;
};

struct SlowCase {
    const char *name;
    std::optional<std::chrono::milliseconds> delay;
    FocusPaster::DeliveryMode expected;
    // Where the text is left: mutter's clipboard, or the X clipboard when mutter never took it.
    bool onTheFallback;
};

} // namespace

// The session starts at launch without holding the program up; while mutter takes its time
// the main thread runs on (a 0 ms timer keeps firing); a late mutter still gets the text and
// then the keys, in that order, and the paste lands; one that never answers ends the paste as
// pasteFailed after the time limit, the text on the X clipboard.
TEST(MutterRemoteDesktopWaits, AMutterThatAnswersLateOrNeverHoldsNeitherTheMainThreadNorThePaste)
{
    const SlowCase cases[] = {
        {"answers late", 100ms, FocusPaster::DeliveryMode::pasted(), false},
        {"never answers", std::nullopt,
         FocusPaster::DeliveryMode::clipboardOnly(FocusPaster::ClipboardReason::pasteFailed), true},
    };
    for (const SlowCase &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        ASSERT_TRUE(bus.isUp());
        SlowMutter mutter(bus.connect(u"mutter"_s), c.delay);
        std::shared_ptr<MutterRemoteDesktop> desktop =
            MutterRemoteDesktop::connect(bus.connect(u"wendle"_s), 1s);
        ASSERT_TRUE(desktop);

        auto *fallback = new FakePasteboard;
        auto pasteboard =
            std::make_shared<MutterRemoteDesktopPasteboard>(desktop, std::unique_ptr<Pasteboard>(fallback));
        EXPECT_TRUE(spinUntil([&] { return mutter.calls.contains(u"CreateSession"_s); }))
            << "the session does not start at launch";
        auto inspector = std::make_shared<FakeFocusInspector>();
        FocusPaster paster(pasteboard, inspector, std::make_shared<MutterRemoteDesktopKeyPoster>(desktop));

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        bool delivered = false;
        std::optional<FocusPaster::DeliveryMode> mode;
        spawnTask([&](CancellationToken) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto delivering = paster.deliver(u"Grüße, naïve café – 42 €"_s, true);
            mode = co_await std::move(delivering);
            delivered = true;
        });
        const int ticksAtStart = ticks;
        EXPECT_FALSE(delivered) << "the paste did not wait for mutter";
        ASSERT_TRUE(spinUntil([&] { return delivered; }, 30s)) << "the paste never ended";
        EXPECT_GT(ticks - ticksAtStart, 10) << "the main thread stood still while mutter took its time";
        EXPECT_EQ(mode, c.expected);
        if (c.onTheFallback) {
            EXPECT_TRUE(spinUntil([&] { return fallback->text() == u"Grüße, naïve café – 42 €"_s; }));
        } else {
            const QStringList keys = mutter.calls.filter(u"NotifyKeyboardKeysym"_s);
            EXPECT_EQ(keys.size(), 4) << qPrintable(mutter.calls.join(u' '));
            const qsizetype selection = mutter.calls.indexOf(u"SetSelection"_s);
            EXPECT_TRUE(selection >= 0 && selection < mutter.calls.indexOf(u"NotifyKeyboardKeysym"_s))
                << qPrintable(mutter.calls.join(u' '));
            EXPECT_TRUE(fallback->contents.isEmpty());
        }
    }
}
