// mutter's remote desktop as the paste meets it when mutter is slow, hung, refuses, or ends our
// session (a lock, the indicator's stop button): a stand-in for its interface, served from this
// very thread on a bus of the test's own, answers each call late, never, or with mutter's
// refusal, and tells the session of the clipboard's owner as mutter does. A wait on the main
// thread would starve it (it answers only while our event loop runs).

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
const QString kSessionInterface = u"org.gnome.Mutter.RemoteDesktop.Session"_s;
const QString kText = u"Grüße, naïve café – 42 €"_s;
using Mode = FocusPaster::DeliveryMode;

// mutter's remote desktop: makes sessions and takes their keys and clipboard calls, each
// answered after `delay`, or never; answers the methods in `refused` with mutter's refusal, and
// ends the session at the first call of `endAt`, before it would answer. A session's
// SetSelection makes it the clipboard's owner, which mutter tells the session before it
// answers; at EnableClipboard no program owns the clipboard.
class FakeMutter final : public QDBusVirtualObject {
public:
    FakeMutter(QDBusConnection bus, std::optional<std::chrono::milliseconds> delay, QStringList refused = {})
        : bus_(std::move(bus))
        , delay_(delay)
        , refused_(std::move(refused))
    {
        bus_.registerVirtualObject(kRoot, this, QDBusConnection::SubPath);
        bus_.registerService(kService);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString method = message.member();
        calls << method;
        QDBusMessage reply;
        if (method == endAt) {
            endAt.clear();
            endSession();
            reply = message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownObject"_s, u"ended"_s);
        } else if (refused_.contains(method)) {
            reply = message.createErrorReply(u"org.freedesktop.DBus.Error.AccessDenied"_s, u"refused"_s);
        } else if (method == u"CreateSession") {
            const QString path = kRoot + u"/Session/u"_s + QString::number(++created_);
            reply = message.createReply(QVariant::fromValue(QDBusObjectPath(path)));
        } else {
            if (method == u"SetSelection")
                tellOwner(message.path(), true);
            if (method == u"Stop")
                stopped << message.path();
            reply = message.createReply();
        }
        if (delay_)
            QTimer::singleShot(*delay_, this, [this, reply] { bus_.send(reply); });
        return true;
    }

    // The newest session's path.
    QString session() const { return kRoot + u"/Session/u"_s + QString::number(created_); }
    int sessionsMade() const { return created_; }
    // Ends the newest session, as a lock or the indicator's stop button does.
    void endSession()
    {
        bus_.send(QDBusMessage::createSignal(session(), kSessionInterface, u"Closed"_s));
        stopped << session();
    }

    QStringList calls;
    QStringList stopped;
    QString endAt;

private:
    void tellOwner(const QString &path, bool sessionIsOwner)
    {
        QDBusMessage changed =
            QDBusMessage::createSignal(path, kSessionInterface, u"SelectionOwnerChanged"_s);
        changed << QVariantMap{{u"session-is-owner"_s, sessionIsOwner}};
        bus_.send(changed);
    }

    QDBusConnection bus_;
    std::optional<std::chrono::milliseconds> delay_;
    QStringList refused_;
    int created_ = 0;
};

// The program's side: the clipboard and the paste through mutter, the X clipboard a fake.
struct Program {
    explicit Program(PrivateBus &bus, std::chrono::milliseconds callTimeLimit = 1s)
        : desktop(MutterRemoteDesktop::connect(bus.connect(u"wendle"_s), callTimeLimit))
        , xClipboard(new FakePasteboard)
        , pasteboard(std::make_shared<MutterRemoteDesktopPasteboard>(desktop,
                                                                     std::unique_ptr<Pasteboard>(xClipboard)))
        , paster(pasteboard, std::make_shared<FakeFocusInspector>(),
                 std::make_shared<MutterRemoteDesktopKeyPoster>(desktop))
    {}

    // Delivers text into the focused native field, as a dictation does.
    std::optional<Mode> deliver(const QString &text = kText)
    {
        std::optional<Mode> mode;
        spawnTask([&](CancellationToken) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto delivering = paster.deliver(text, true);
            mode = co_await std::move(delivering);
        });
        spinUntil([&] { return mode.has_value(); }, 30s);
        return mode;
    }

    std::shared_ptr<MutterRemoteDesktop> desktop;
    FakePasteboard *xClipboard;
    std::shared_ptr<MutterRemoteDesktopPasteboard> pasteboard;
    FocusPaster paster;
};

struct SlowCase {
    const char *name;
    std::optional<std::chrono::milliseconds> delay;
    Mode expected;
    // Where the text is left: mutter's clipboard, or the X clipboard when mutter never took it.
    bool onTheFallback;
};

} // namespace

// While the program waits for a paste, no session runs (GNOME Shell would show its "screen is
// being shared" indicator all along); a paste opens one, which ends once the paste is done and
// what it offered is on the X clipboard. While mutter takes its time the main thread runs on (a
// 0 ms timer keeps firing); a late mutter still gets the text and then the keys, as key codes,
// in that order, and the paste lands; one that never answers ends the paste as pasteFailed
// after the time limit, the text on the X clipboard.
TEST(MutterRemoteDesktopWaits, AMutterThatAnswersLateOrNeverHoldsNeitherTheMainThreadNorThePaste)
{
    const SlowCase cases[] = {
        {"answers late", 100ms, Mode::pasted(), false},
        {"never answers", std::nullopt, Mode::clipboardOnly(FocusPaster::ClipboardReason::pasteFailed), true},
    };
    for (const SlowCase &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        ASSERT_TRUE(bus.isUp());
        FakeMutter mutter(bus.connect(u"mutter"_s), c.delay);
        Program program(bus);
        ASSERT_TRUE(program.desktop);
        spinFor(200ms);
        EXPECT_EQ(mutter.sessionsMade(), 0) << "a session runs while the program waits";

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        const std::optional<Mode> mode = program.deliver();
        EXPECT_GT(ticks, 10) << "the main thread stood still while mutter took its time";
        EXPECT_EQ(mode, c.expected);
        if (c.onTheFallback) {
            EXPECT_TRUE(spinUntil([&] { return program.xClipboard->text() == kText; }));
            EXPECT_FALSE(mutter.calls.contains(u"NotifyKeyboardKeycode"_s));
        } else {
            const QStringList keys = mutter.calls.filter(u"NotifyKeyboard"_s);
            EXPECT_EQ(keys, QStringList(4, u"NotifyKeyboardKeycode"_s))
                << qPrintable(mutter.calls.join(u' '));
            const qsizetype selection = mutter.calls.indexOf(u"SetSelection"_s);
            EXPECT_TRUE(selection >= 0 && selection < mutter.calls.indexOf(u"NotifyKeyboardKeycode"_s))
                << qPrintable(mutter.calls.join(u' '));
            // Nothing was copied before: the text stays, moved to the X clipboard before the
            // session ends.
            EXPECT_TRUE(spinUntil([&] { return mutter.stopped.contains(mutter.session()); }, 10s))
                << "the session outlived the paste: " << qPrintable(mutter.calls.join(u' '));
            EXPECT_EQ(program.xClipboard->text(), kText);
        }
    }
}

// mutter refuses what the paste needs: a new session while the screen is locked, or our
// selection. Nothing is pasted and no key sent (the keys would paste whatever the clipboard
// held instead); the text is on the X clipboard, and the pill says "Copied".
TEST(MutterRemoteDesktopSessions, WhatMutterRefusesLeavesTheTextOnTheXClipboardAsPasteFailed)
{
    for (const QString &refused : {u"CreateSession"_s, u"SetSelection"_s}) {
        SCOPED_TRACE(refused.toStdString());
        PrivateBus bus;
        ASSERT_TRUE(bus.isUp());
        FakeMutter mutter(bus.connect(u"mutter"_s), 0ms, {refused});
        Program program(bus);
        EXPECT_EQ(program.deliver(), Mode::clipboardOnly(FocusPaster::ClipboardReason::pasteFailed));
        EXPECT_FALSE(mutter.calls.contains(u"NotifyKeyboardKeycode"_s))
            << qPrintable(mutter.calls.join(u' '));
        EXPECT_EQ(program.xClipboard->text(), kText);
    }
}

// mutter ends our session (a lock, the indicator's stop button) at each point of a paste: what
// the session offered is not lost with it but goes on the X clipboard, nothing of it is used
// again (a stale copy of the clipboard, a paste from a clipboard we no longer own), and the next
// paste opens a new session and lands.
TEST(MutterRemoteDesktopSessions, ASessionMutterEndedIsNeverUsedAgain)
{
    struct EndCase {
        const char *name;
        // mutter ends the session at the first call of this name; empty: once the paste is done
        // and the restore waits.
        QString at;
        Mode expected;
    };
    const EndCase cases[] = {
        {"as the keys go out", u"NotifyKeyboardKeycode"_s,
         Mode::clipboardOnly(FocusPaster::ClipboardReason::pasteFailed)},
        {"after the paste, before the restore", u""_s, Mode::pasted()},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        ASSERT_TRUE(bus.isUp());
        FakeMutter mutter(bus.connect(u"mutter"_s), 0ms);
        mutter.endAt = c.at;
        Program program(bus);
        EXPECT_EQ(program.deliver(), c.expected) << qPrintable(mutter.calls.join(u' '));
        if (c.at.isEmpty())
            mutter.endSession();
        EXPECT_TRUE(spinUntil([&] { return program.xClipboard->text() == kText; }))
            << "what the ended session offered is lost";

        // The next paste: a new session, whose clipboard is read afresh, and a paste that lands.
        const int sessions = mutter.sessionsMade();
        mutter.calls.clear();
        EXPECT_EQ(program.deliver(u"Next."_s), Mode::pasted()) << qPrintable(mutter.calls.join(u' '));
        EXPECT_EQ(mutter.sessionsMade(), sessions + 1);
        EXPECT_EQ(mutter.calls.filter(u"NotifyKeyboardKeycode"_s).size(), 4);
        // The paste is done once its session has handed over what it offered and stopped.
        EXPECT_TRUE(spinUntil([&] { return mutter.stopped.contains(mutter.session()); }, 10s));
    }
}
