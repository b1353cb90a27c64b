#pragma once

#include "engine/RecentTranscriptStore.h"
#include "platform/Error.h"
#include "platform/LoginItem.h"
#include "platform/Shared.h"
#include "platform/UrlOpener.h"
#include "support/TestSupport.h"

#include <QList>
#include <QUrl>

#include <vector>

namespace wendle::test {

// Records what would have been opened.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;

private:
    Shared<UrlOpener>::Override override_{*this};
};

// A login item whose status and failures the test sets; it records the calls made.
class FakeLoginItem final : public LoginItem {
public:
    Status status() const override { return current; }
    void registerItem() override
    {
        calls.push_back("register");
        if (failRegister)
            throw GenericError(QStringLiteral("cannot register"));
        current = Status::enabled;
    }
    void unregisterItem() override
    {
        calls.push_back("unregister");
        if (failUnregister)
            throw GenericError(QStringLiteral("cannot unregister"));
        current = Status::notRegistered;
    }

    Status current = Status::notRegistered;
    bool failRegister = false;
    bool failUnregister = false;
    std::vector<std::string> calls;

private:
    Shared<LoginItem>::Override override_{*this};
};

// Throw-away settings with a recents store over them, standing in for the shared ones.
struct ScopedPreferencesState {
    ScopedDefaults defaults;
    RecentTranscriptStore recents{*defaults};
    Shared<RecentTranscriptStore>::Override useRecents{recents};
};

} // namespace wendle::test
