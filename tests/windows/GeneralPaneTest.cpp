/*
 * Tests the General preferences pane through its named controls. Each test builds the pane with
 * make() over ScopedPreferencesState, which supplies the defaults and the recents store. It then
 * clicks controls and checks what reached the defaults, the recents store, FakeLoginItem's
 * recorded calls or the onboarding callback. Tests that check how stored values are read write
 * them before make(), so the pane's first reading already sees them.
 */
#include "GeneralPane.h"
#include "WindowsTestSupport.h"
#include "engine/Settings.h"
#include "support/FakeLoginItem.h"
#include "support/RecordingUrlOpener.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;

namespace {

class GeneralPaneTest : public ::testing::Test {
protected:
    // box and button return null when no child has that object name, so a test that might meet a
    // missing control asserts on it before using it.
    QCheckBox *box(const char *name) const { return pane->findChild<QCheckBox *>(QString::fromUtf8(name)); }
    QPushButton *button(const char *name) const
    {
        return pane->findChild<QPushButton *>(QString::fromUtf8(name));
    }
    // Calling make again replaces the earlier pane, which is how the login test gets a fresh pane
    // for each case. The callback only counts requests, so a test can check how many times the
    // pane asked for the setup.
    void make()
    {
        pane = std::make_unique<GeneralPane>([this] { ++onboardingRequests; });
        pane->resize(500, 360);
        pane->show();
    }

    ScopedPreferencesState state;
    // The pane is never handed loginItem, yet its calls record the pane's register and unregister
    // requests, and its current status and failure flags decide their outcome.
    FakeLoginItem loginItem;
    std::unique_ptr<GeneralPane> pane;
    int onboardingRequests = 0;
};

struct SwitchCase {
    const char *control;
    QString key;
    bool defaultValue;
};

// Each row gives a switch's object name, its settings key and the value shown while nothing is
// stored; three tests share the table.
const SwitchCase switches[] = {
    {"launchAtLogin", Settings::launchAtLogin.key(), false},
    {"pasteAtCursor", Settings::pasteAtCursor.key(), true},
    {"playSoundOnFinish", Settings::playSoundOnFinish.key(), false},
    {"showTimerOnPill", Settings::showTimerOnPill.key(), true},
};

TEST_F(GeneralPaneTest, SwitchesShowTheirDefaultsAndWriteNothingUntilFlipped)
{
    make();
    for (const SwitchCase &c : switches) {
        SCOPED_TRACE(c.control);
        ASSERT_NE(box(c.control), nullptr);
        EXPECT_EQ(box(c.control)->isChecked(), c.defaultValue);
        // Showing a default must not store it, so the key stays absent until the switch is
        // flipped.
        EXPECT_FALSE(state.defaults->contains(c.key));
    }
}

TEST_F(GeneralPaneTest, WrongTypedValuesReadAsTheDefault)
{
    // Every key gets the string "no", and pasteAtCursor is then set to the integer 0. Both read as
    // the default, so pasteAtCursor still shows checked rather than taking 0 as false.
    for (const SwitchCase &c : switches)
        state.defaults->set(c.key, u"no"_s);
    state.defaults->set(Settings::pasteAtCursor.key(), 0);
    make();
    for (const SwitchCase &c : switches) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(box(c.control)->isChecked(), c.defaultValue);
    }
}

TEST_F(GeneralPaneTest, FlippingWritesAtOnceAndOutsideChangesRedraw)
{
    make();
    for (const SwitchCase &c : switches) {
        SCOPED_TRACE(c.control);
        // One click stores the opposite of the default as a bool. Setting the key from outside
        // redraws the box, and removing the key shows the default again.
        box(c.control)->click();
        EXPECT_EQ(state.defaults->object(c.key), QVariant(!c.defaultValue));
        state.defaults->set(c.key, c.defaultValue);
        EXPECT_EQ(box(c.control)->isChecked(), c.defaultValue);
        state.defaults->remove(c.key);
        EXPECT_EQ(box(c.control)->isChecked(), c.defaultValue);
    }
}

// A case gives the login item's status before the click, which way the click turns the switch,
// whether both register and unregister fail, the calls expected, and the switch and stored value
// afterwards.
struct LoginCase {
    const char *name;
    LoginItem::Status before;
    bool turnOn;
    bool failing;
    std::vector<std::string> calls;
    bool switchAfter;
};

TEST_F(GeneralPaneTest, LoginSwitchRegistersOnlyWhenNeededAndFallsBackAfterAFailure)
{
    using S = LoginItem::Status;
    // Turning on registers only from notRegistered or notFound; enabled and requiresApproval make
    // no call. Turning off always unregisters. After a failure the switch reports the item's real
    // state: a failed registration falls back to off, and a failed unregistration of an enabled
    // item stays on.
    const LoginCase cases[] = {
        {"on from not registered", S::notRegistered, true, false, {"register"}, true},
        {"on from not found", S::notFound, true, false, {"register"}, true},
        {"on while enabled", S::enabled, true, false, {}, true},
        {"on while awaiting approval", S::requiresApproval, true, false, {}, true},
        {"off from enabled", S::enabled, false, false, {"unregister"}, false},
        {"off when never registered", S::notRegistered, false, false, {"unregister"}, false},
        {"failed registration", S::notRegistered, true, true, {"register"}, false},
        {"failed unregistration of an enabled item", S::enabled, false, true, {"unregister"}, true},
        {"failed unregistration of a missing item", S::notRegistered, false, true, {"unregister"}, false},
    };
    for (const LoginCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The stored value is the opposite of turnOn, so the single click flips the switch the way
        // the case asks.
        state.defaults->set(Settings::launchAtLogin.key(), !c.turnOn);
        make();
        // Status and failure are set after make() and the calls are cleared, so only the click's
        // handling is recorded.
        loginItem.current = c.before;
        loginItem.failRegister = loginItem.failUnregister = c.failing;
        loginItem.calls.clear();
        box("launchAtLogin")->click();
        EXPECT_EQ(loginItem.calls, c.calls);
        EXPECT_EQ(box("launchAtLogin")->isChecked(), c.switchAfter);
        EXPECT_EQ(state.defaults->object(Settings::launchAtLogin.key()), QVariant(c.switchAfter));
    }
}

TEST_F(GeneralPaneTest, ShowingThePaneTouchesNoLoginItem)
{
    loginItem.current = LoginItem::Status::enabled;
    make();
    // Building the pane queries and registers nothing.
    EXPECT_TRUE(loginItem.calls.empty());
    // Registered outside the program while the switch's memory says off: off is shown.
    EXPECT_FALSE(box("launchAtLogin")->isChecked());
}

TEST_F(GeneralPaneTest, ClearHistoryShowsOnlyWithTranscriptsAndKeepsTheHistorySwitch)
{
    make();
    // The button is hidden while the store is empty and appears as soon as a transcript is added,
    // without rebuilding the pane. Clearing empties the store, removes the stored list and hides
    // the button again, but leaves history keeping on and its key unwritten.
    EXPECT_TRUE(button("clearHistory")->isHidden());
    state.recents.add(u"first"_s, RecentTranscriptEngine::openAI, std::nullopt);
    EXPECT_FALSE(button("clearHistory")->isHidden());
    ASSERT_TRUE(state.defaults->contains(Settings::recentTranscripts.key()));

    button("clearHistory")->click();
    EXPECT_TRUE(state.recents.items().isEmpty());
    EXPECT_FALSE(state.defaults->contains(Settings::recentTranscripts.key()));
    EXPECT_TRUE(button("clearHistory")->isHidden());
    EXPECT_TRUE(state.recents.enabled());
    EXPECT_FALSE(state.defaults->contains(Settings::keepRecentTranscripts.key()));
}

TEST_F(GeneralPaneTest, HistorySwitchGoesThroughTheStore)
{
    state.recents.add(u"kept"_s, RecentTranscriptEngine::local, u"de"_s);
    make();
    EXPECT_TRUE(box("keepRecentTranscripts")->isChecked());
    box("keepRecentTranscripts")->click();
    // Turning keeping off stores an explicit false and drops the kept transcript along with the
    // stored list. Turning it back on brings nothing back.
    EXPECT_EQ(state.defaults->object(Settings::keepRecentTranscripts.key()), QVariant(false));
    EXPECT_TRUE(state.recents.items().isEmpty());
    EXPECT_FALSE(state.defaults->contains(Settings::recentTranscripts.key()));
    EXPECT_TRUE(button("clearHistory")->isHidden());

    box("keepRecentTranscripts")->click();
    EXPECT_TRUE(state.recents.enabled());
    EXPECT_TRUE(state.recents.items().isEmpty());
    // Changed elsewhere (the store re-reads it on activation): the switch follows.
    state.recents.setEnabled(false);
    EXPECT_FALSE(box("keepRecentTranscripts")->isChecked());
}

TEST_F(GeneralPaneTest, ShowSetupResetsOnboardingThenAsksForIt)
{
    // A stored step and a started preparation flag are set first, so the test can show that the
    // button resets them: completed becomes false, the step goes back to welcome and the flag is
    // removed, before the callback runs exactly once.
    state.defaults->set(Settings::onboardingStep.key(), u"permissions"_s);
    state.defaults->set(Settings::localFallbackPreparationStarted.key(), true);
    make();
    button("showSetup")->click();
    EXPECT_EQ(state.defaults->object(Settings::onboardingCompleted.key()), QVariant(false));
    EXPECT_EQ(state.defaults->object(Settings::onboardingStep.key()), QVariant(u"welcome"_s));
    EXPECT_FALSE(state.defaults->contains(Settings::localFallbackPreparationStarted.key()));
    EXPECT_EQ(onboardingRequests, 1);
}

TEST_F(GeneralPaneTest, VersionLineFallsBackPerEntry)
{
    using V = GeneralPane::VersionEntries;
    // Each missing entry falls back on its own: with no entries the text is v0.0 (0), and a
    // version without a build gives v1.2 (0).
    EXPECT_EQ(GeneralPane::versionText(V{}), u"v0.0 (0)"_s);
    EXPECT_EQ(GeneralPane::versionText(V{u"1.2"_s, std::nullopt}), u"v1.2 (0)"_s);
    EXPECT_EQ(GeneralPane::versionText(V{u"0.1.0"_s, u"57"_s}), u"v0.1.0 (57)"_s);
    make();
    const auto *version = pane->findChild<QLabel *>(u"version"_s);
    ASSERT_NE(version, nullptr);
    // The label shows the entries built for this program, whose version comes from
    // WENDLE_PROJECT_VERSION.
    EXPECT_EQ(version->text(), GeneralPane::versionText(GeneralPane::buildVersionEntries()));
    EXPECT_TRUE(version->text().startsWith(u"v" WENDLE_PROJECT_VERSION " ("_s));
}

TEST_F(GeneralPaneTest, LegalLinksOpenTheShippedDocuments)
{
    // The opener has to exist while the links are activated so that it records the URLs the pane
    // opens.
    RecordingUrlOpener opener;
    make();
    for (const char *name : {"privacyPolicy", "termsOfService"})
        Q_EMIT pane->findChild<QLabel *>(QString::fromUtf8(name))->linkActivated(u"open"_s);
    ASSERT_EQ(opener.opened.size(), 2);
    for (const QUrl &url : std::as_const(opener.opened)) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
    }
    // The URLs come in click order: privacy first, then terms.
    EXPECT_TRUE(opener.opened[0].fileName().startsWith(u"privacy"_s));
    EXPECT_TRUE(opener.opened[1].fileName().startsWith(u"terms"_s));
}

} // namespace
