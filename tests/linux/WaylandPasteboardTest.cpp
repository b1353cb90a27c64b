// The Wayland clipboard through data-control, against a real compositor (a headless sway, or
// KWin, that tools/wayland-session.sh starts for each case): what other programs read after our writes,
// what we read of theirs, and the change count that the restore after a paste trusts.

#include "linux/WaylandPasteboard.h"
#include "engine/FocusPaster.h"
#include "support/FakeClock.h"
#include "support/FakeFocusInspector.h"
#include "support/FakeKeyPoster.h"
#include "support/MemorySecret.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Rich text with its plain twin, and a binary type larger than a pipe holds at once.
const PasteboardSnapshot richContents{
    {u"text/html"_s, QByteArray("<p>Grüße <b>rich</b></p>")},
    {u"text/plain;charset=utf-8"_s, QByteArray("Grüße rich")},
    {u"image/png"_s, everyByte().repeated(4 * 1024)},
};

// Another program that owns the clipboard: a connection of its own, served by a thread of its
// own as another process would be.
class OtherProgram {
public:
    OtherProgram()
    {
        thread_.start();
        context_.moveToThread(&thread_);
        run([&] { pasteboard_ = WaylandPasteboard::connect(); });
    }
    ~OtherProgram()
    {
        run([&] { pasteboard_.reset(); });
        thread_.quit();
        thread_.wait();
    }
    bool isReady() const { return pasteboard_ != nullptr; }
    void copy(const PasteboardSnapshot &formats)
    {
        run([&] { pasteboard_->restore(formats); });
    }
    // Blocks the program's thread, as a hung program's main loop.
    void hang(std::chrono::milliseconds duration)
    {
        QMetaObject::invokeMethod(&context_, [duration] { QThread::msleep(duration.count()); });
    }

private:
    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject context_;
    std::unique_ptr<WaylandPasteboard> pasteboard_;
};

class WaylandClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray compositor = qgetenv("WENDLE_WAYLAND_COMPOSITOR");
        ASSERT_TRUE(compositor == "sway" || compositor == "kwin")
            << "run inside tools/wayland-session.sh sway";
        // Time enough for a megabyte on a loaded machine: the limit itself has a case of its own.
        pasteboard = WaylandPasteboard::connect({}, 5s);
        ASSERT_TRUE(pasteboard) << "no data-control on " << compositor.constData();
    }

    // What a program of its own reads (wl-paste), while our event loop serves our data.
    QByteArray paste(const QStringList &arguments)
    {
        QProcess reader;
        reader.start(u"wl-paste"_s, QStringList{u"--no-newline"_s} + arguments);
        spinUntil([&] { return reader.state() == QProcess::NotRunning; }, 10s);
        return reader.readAllStandardOutput();
    }
    QByteArray paste(const QString &type) { return paste(QStringList{u"--type"_s, type}); }

    void copyElsewhere(const QByteArray &text)
    {
        QProcess writer;
        writer.start(u"wl-copy"_s, {QString::fromUtf8(text)});
        ASSERT_TRUE(writer.waitForFinished(10000));
    }

    std::unique_ptr<WaylandPasteboard> pasteboard;
};

TEST_F(WaylandClipboard, WrittenTextIsReadByOtherProgramsUnderEveryTextName)
{
    pasteboard->writeText(u"Dictated – ünïcode"_s);
    for (const QString &type : {u"text/plain;charset=utf-8"_s, u"text/plain"_s, u"UTF8_STRING"_s}) {
        SCOPED_TRACE(qPrintable(type));
        EXPECT_EQ(QString::fromUtf8(paste(type)), u"Dictated – ünïcode"_s);
    }
}

TEST_F(WaylandClipboard, AnotherProgramsFormatsComeBackByteForByteInTheirOrder)
{
    OtherProgram other;
    ASSERT_TRUE(other.isReady());
    other.copy(richContents);
    const PasteboardSnapshot taken = await(pasteboard->snapshot());
    EXPECT_EQ(taken, richContents);

    pasteboard->writeText(u"transcript"_s);
    ASSERT_EQ(paste(u"text/plain"_s), "transcript");
    pasteboard->restore(taken);
    EXPECT_EQ(paste(u"text/html"_s), richContents[0].data);
    EXPECT_EQ(paste(u"image/png"_s), richContents[2].data);
    EXPECT_EQ(paste(QStringList{u"--list-types"_s}), "text/html\ntext/plain;charset=utf-8\nimage/png\n");
}

TEST_F(WaylandClipboard, ChangeCountMovesForEveryWriteAndOursOnlyOnce)
{
    const qint64 start = pasteboard->changeCount();
    pasteboard->writeText(u"ours"_s);
    const qint64 afterOurs = pasteboard->changeCount();
    EXPECT_NE(afterOurs, start);
    // The compositor announces our own selection back to us: that is no new write.
    ASSERT_EQ(paste(u"text/plain"_s), "ours");
    EXPECT_EQ(pasteboard->changeCount(), afterOurs);
    // Our own contents are read without asking ourselves through the compositor.
    EXPECT_EQ(await(pasteboard->snapshot()).value(0).data, "ours");

    copyElsewhere("the user's copy");
    EXPECT_NE(pasteboard->changeCount(), afterOurs);
    EXPECT_EQ(await(pasteboard->snapshot()).value(0).data, "the user's copy");
}

TEST_F(WaylandClipboard, AHungOwnerCostsOnlyTheTimeLimit)
{
    OtherProgram other;
    ASSERT_TRUE(other.isReady());
    other.copy(richContents);
    const std::unique_ptr<WaylandPasteboard> limited = WaylandPasteboard::connect();
    ASSERT_TRUE(limited);
    other.hang(3s);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(await(limited->snapshot()), PasteboardSnapshot());
    EXPECT_LT(elapsed.elapsed(), (WaylandPasteboard::defaultSnapshotTimeLimit + 500ms).count());
}

// A reader that goes away before taking everything must not end the program (SIGPIPE), and
// the next reader still gets it all.
TEST_F(WaylandClipboard, AReaderThatLeavesEarlyHarmsNothing)
{
    const QString large = u"x"_s.repeated(4 * 1024 * 1024);
    pasteboard->writeText(large);
    QProcess quitter;
    quitter.start(u"sh"_s, {u"-c"_s, u"wl-paste --type text/plain | head -c 10"_s});
    ASSERT_TRUE(spinUntil([&] { return quitter.state() == QProcess::NotRunning; }, 10s));
    EXPECT_EQ(quitter.readAllStandardOutput(), "xxxxxxxxxx");
    EXPECT_EQ(paste(u"text/plain"_s).size(), large.size());
}

TEST(WaylandClipboardConnect, NoCompositorMeansNoWaylandClipboard)
{
    EXPECT_EQ(WaylandPasteboard::connect("/nonexistent/wayland-0"), nullptr);
}

// The delivery around a paste on a Wayland session: the snapshot and the restore read and write
// the clipboard that the native target reads.
TEST_F(WaylandClipboard, DeliveryPutsTheOtherProgramsContentsBackAfterThePaste)
{
    FakeClock clock;
    OtherProgram other;
    ASSERT_TRUE(other.isReady());
    other.copy(richContents);
    std::shared_ptr<WaylandPasteboard> shared = std::move(pasteboard);
    auto keys = std::make_shared<FakeKeyPoster>();
    FocusPaster paster(shared, std::make_shared<FakeFocusInspector>(), keys);

    EXPECT_EQ(await(paster.deliver(u"spoken"_s, true)), FocusPaster::DeliveryMode::pasted());
    EXPECT_EQ(paste(u"text/plain"_s), "spoken");
    clock.advance(500ms);
    EXPECT_EQ(paste(u"text/html"_s), richContents[0].data);

    // A paste that could not be posted leaves the transcript there for good.
    keys->succeeds = false;
    EXPECT_EQ(await(paster.deliver(u"kept"_s, true)),
              FocusPaster::DeliveryMode::clipboardOnly(FocusPaster::ClipboardReason::pasteFailed));
    clock.advance(1s);
    EXPECT_EQ(paste(u"text/plain"_s), "kept");
}

// A password manager marks the password it copies so that clipboard histories keep no copy of
// it: the mark comes back with the password after a paste, and once another program has taken
// the clipboard no copy of the password is left in memory, ours or the owner's before us.
TEST_F(WaylandClipboard, ACopiedPasswordComesBackMarkedAndLeavesNoCopyBehind)
{
    FakeClock clock;
    const MemorySecret password;
    OtherProgram manager;
    ASSERT_TRUE(manager.isReady());
    password.withPlain([&](const QByteArray &plain) {
        manager.copy({{u"text/plain;charset=utf-8"_s, plain},
                      {u"x-kde-passwordManagerHint"_s, QByteArrayLiteral("secret")}});
    });
    std::shared_ptr<WaylandPasteboard> shared = std::move(pasteboard);
    FocusPaster paster(shared, std::make_shared<FakeFocusInspector>(), std::make_shared<FakeKeyPoster>());
    EXPECT_EQ(await(paster.deliver(u"spoken"_s, true)), FocusPaster::DeliveryMode::pasted());
    EXPECT_EQ(paste(u"text/plain"_s), "spoken");
    clock.advance(500ms);
    EXPECT_EQ(paste(u"x-kde-passwordManagerHint"_s), "secret");
    EXPECT_EQ(password.copiesInMemory(), 1);

    const qint64 restored = shared->changeCount();
    copyElsewhere("copied later");
    ASSERT_TRUE(spinUntil([&] { return shared->changeCount() != restored; }));
    EXPECT_EQ(password.copiesInMemory(), 0);
}

} // namespace
