// KWin's fake-input keyboard on a headless KWin session (tools/wayland-session.sh kwin, with
// XWayland; this program on XWayland as the real one is): allowed by a desktop entry in the
// folder KWin reads, it pastes into a native field what the Wayland clipboard holds; without
// one KWin keeps the interface from us.

#include "linux/KWinFakeInputKeyPoster.h"
#include "linux/WaylandPasteboard.h"
#include "support/PasteTarget.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <ostream>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Availability = KWinFakeInputKeyPoster::Availability;

class KWinKeyPoster : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qEnvironmentVariable("WENDLE_WAYLAND_COMPOSITOR"), u"kwin"_s);
        ASSERT_FALSE(applications.isEmpty());
    }

    // A desktop entry in the folder KWin reads, as a user's own in ~/.local/share/applications.
    void writeEntry(const QString &name, const QString &lines)
    {
        QSaveFile entry(QDir(applications).filePath(name));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write((u"[Desktop Entry]\nType=Application\nName=Wendle tests\n"_s + lines).toUtf8());
        ASSERT_TRUE(entry.commit());
    }

    void start(const QByteArray &widget)
    {
        target = std::make_unique<PasteTarget>("wayland");
        ASSERT_TRUE(target->isReady());
        ASSERT_TRUE(target->focus(widget));
    }

    const QString applications = qEnvironmentVariable("WENDLE_WAYLAND_APPLICATIONS");
    const QString self = QCoreApplication::applicationFilePath();
    std::unique_ptr<WaylandPasteboard> pasteboard = WaylandPasteboard::connect();
    std::unique_ptr<PasteTarget> target;
};

// With the entry (kept out of the menus, as the README's for a build folder), Ctrl+V pastes the data-control
// clipboard into a native field, text outside ASCII whole, again on the same connection; a terminal gets its
// own shortcut.
TEST_F(KWinKeyPoster, AllowedByItsDesktopEntryPastesIntoANativeField)
{
    ASSERT_TRUE(pasteboard);
    ASSERT_NO_FATAL_FAILURE(writeEntry(u"wendle-tests.desktop"_s,
                                       u"Exec="_s + self
                                           + u" --arguments-are-fine\n"
                                             "NoDisplay=true\n"
                                             "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"_s));
    KWinFakeInputKeyPoster::Connection connection = KWinFakeInputKeyPoster::connect(u"Wendle tests"_s);
    ASSERT_EQ(connection.availability, Availability::connected);
    ASSERT_TRUE(connection.poster);

    ASSERT_NO_FATAL_FAILURE(start("field"));
    QString expected;
    for (const QString &text : {u"Plain words. "_s, u"Grüße, naïve café – 42 €"_s}) {
        pasteboard->writeText(text);
        expected += text;
        ASSERT_TRUE(await(
            connection.poster->postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId())));
        EXPECT_TRUE(target->waitForText("field", expected, 10s)) << qPrintable(target->focusedText());
    }

    ASSERT_TRUE(target->focus("terminal"));
    pasteboard->writeText(u"ls -l"_s);
    ASSERT_TRUE(
        await(connection.poster->postPasteShortcut(KeyPoster::PasteShortcut::terminal, target->processId())));
    EXPECT_TRUE(target->waitForText("terminal", u"ls -l"_s, 10s)) << qPrintable(target->focusedText());
}

// KWin keeps fake-input from a program that no entry allows, as the entry Wendle installed
// before (without the interface) did not; it still names itself, so the refusal is told from a
// compositor without fake-input, and the log can say what allows it.
// Each case is a session of its own: KWin reads the entries again only a while after a change.
enum class Entry {
    none,
    withoutTheInterface
};

std::ostream &operator<<(std::ostream &out, Entry entry)
{
    return out << (entry == Entry::none ? "no entry" : "an entry without the interface");
}

class KWinKeyPosterRefused : public KWinKeyPoster, public ::testing::WithParamInterface<Entry> {};

TEST_P(KWinKeyPosterRefused, WithoutAnAllowingEntry)
{
    if (GetParam() == Entry::withoutTheInterface) {
        ASSERT_NO_FATAL_FAILURE(writeEntry(u"wendle-tests.desktop"_s, u"Exec="_s + self + u'\n'));
    }
    const KWinFakeInputKeyPoster::Connection connection = KWinFakeInputKeyPoster::connect(u"Wendle tests"_s);
    EXPECT_EQ(connection.availability, Availability::notAllowed);
    EXPECT_FALSE(connection.poster);

    const QString hint = KWinFakeInputKeyPoster::allowingEntryHint(self, applications);
    EXPECT_TRUE(hint.contains(applications) && hint.contains(u"Exec="_s + self)
                && hint.contains(u"X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"_s))
        << qPrintable(hint);
}

INSTANTIATE_TEST_SUITE_P(Entries, KWinKeyPosterRefused,
                         ::testing::Values(Entry::none, Entry::withoutTheInterface),
                         [](const ::testing::TestParamInfo<Entry> &entry) {
                             switch (entry.param) {
                             case Entry::none:
                                 return "NoEntry";
                             case Entry::withoutTheInterface:
                                 return "WithoutTheInterface";
                             }
                             return "";
                         });

} // namespace
