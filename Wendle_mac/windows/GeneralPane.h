#pragma once

#include "core/Observation.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace wendle {

class RecentTranscriptStore;

// The General tab of the preferences: the login item, the delivery switches, "Show setup",
// history, the legal documents and the version line. Every control writes through at once.
class GeneralPane : public QWidget {
    Q_OBJECT

public:
    explicit GeneralPane(std::function<void()> onShowOnboarding, QWidget *parent = nullptr);
    ~GeneralPane() override;

    // Registers or removes the login item after the switch stored value; a failure sets the
    // switch to what is actually in place. Never fails to the caller.
    static void setLaunchAtLogin(bool value);
    // "Show setup": onboarding from its first step, then the owner opens it.
    void runSetupAgain();
    // "Clear history": forgets the kept transcripts; history stays on or off as it was.
    void clearHistory();

    struct VersionEntries {
        std::optional<QString> shortVersion;
        std::optional<QString> buildNumber;
    };
    // "v" + short version + " (" + build number + ")", with "0.0" and "0" for missing entries.
    static QString versionText(const VersionEntries &entries);
    // The running build's entries.
    static VersionEntries buildVersionEntries();

private:
    void redrawHistory();

    std::function<void()> onShowOnboarding_;
    RecentTranscriptStore &recentTranscripts_;
    QCheckBox *keepRecent_ = nullptr;
    QPushButton *clearHistory_ = nullptr;
    Subscription itemsSubscription_;
    Subscription enabledSubscription_;
};

} // namespace wendle
