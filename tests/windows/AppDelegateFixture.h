#pragma once

#include "core/SettingsOpener.h"
#include "core/SystemGrants.h"
#include "support/DictationFixture.h"
#include "support/FakeKeyEventSource.h"
#include "support/FakeSettingsOpener.h"
#include "support/FakeSystemGrants.h"
#include "support/FakeTrayPresence.h"
#include "windows/AppDelegate.h"

#include <memory>

namespace wendle::test {

// The delegate's launch on the real controllers and windows, over the engine's fakes, on a
// desktop whose tray the test decides.
class AppDelegateFixture : public DictationFixture {
protected:
    void SetUp() override
    {
        DictationFixture::SetUp();
        grants.mic = MicrophonePermission::Status::granted;
    }

    // The delegate as main() makes it, launched once the event loop runs, on a desktop that
    // shows a tray or none.
    AppDelegate &launch(bool tray = true)
    {
        desktop.set(tray, tray);
        auto source = std::make_unique<FakeKeyEventSource>();
        keys = source.get();
        delegate = std::make_unique<AppDelegate>(std::move(source));
        EXPECT_EQ(delegate->menuBarController(), nullptr) << "nothing is built before the launch";
        EXPECT_EQ(delegate->pillController(), nullptr);
        delegate->applicationDidFinishLaunching();
        drainEvents();
        return *delegate;
    }

    Shared<DictationManager>::Override useManager{*manager};
    Shared<RecentTranscriptStore>::Override useRecents{*recents};
    Shared<ModelManager>::Override useModels{*models};
    Shared<NetworkMonitor>::Override useNetwork{*network};
    Shared<SecretStore>::Override useSecrets{secrets};
    FakeSystemGrants grants;
    Shared<SystemGrants>::Override useGrants{grants};
    FakeSettingsOpener opener;
    Shared<SettingsOpener>::Override useOpener{opener};
    FakeTrayPresence desktop;
    FakeKeyEventSource *keys = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace wendle::test
