/*
 * Builds the General preferences tab as a scrolling form of titled sections, with each control
 * acting at once. The delivery switches go through bindSwitch, and the login switch also calls
 * setLaunchAtLogin. The history switch and the Clear button talk to the shared recent-transcript
 * store, whose items and enabled observations both rerun redrawHistory. The version label comes
 * from the build info, with fallbacks for empty entries.
 */
#include "GeneralPane.h"

#include "BuildInfo.h"
#include "ExternalLinks.h"
#include "PreferencesForm.h"
#include "SettingBinding.h"
#include "core/LoginItem.h"
#include "core/UrlOpener.h"
#include "engine/AppSettings.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/Settings.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// Adds a checkbox to the current section and uses its text as its accessible name. The caller
// binds it or connects it.
QCheckBox *switchRow(QVBoxLayout *rows, const QString &objectName, const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(objectName);
    box->setAccessibleName(text);
    rows->addWidget(box);
    return box;
}

QLabel *linkRow(QVBoxLayout *rows, const QString &objectName, const QString &text, QUrl (*address)())
{
    // The address function is called on each click, not at build time, so the document's location
    // is resolved when it is opened.
    QLabel *link = PreferencesForm::link(text, [address] { UrlOpener::shared().open(address()); });
    link->setObjectName(objectName);
    rows->addWidget(link);
    return link;
}

} // namespace

GeneralPane::GeneralPane(std::function<void()> onShowOnboarding, QWidget *parent)
    : QWidget(parent)
    , onShowOnboarding_(std::move(onShowOnboarding))
    , recentTranscripts_(RecentTranscriptStore::shared())
{
    setObjectName(u"generalPane"_s);
    QVBoxLayout *form = PreferencesForm::fillWithScrollingForm(this);

    // section() points rows at the new section's layout, so every row added after it goes there
    // until the next section starts.
    QVBoxLayout *rows = nullptr;
    PreferencesForm::section(form, u"System"_s, rows);
    // The third argument is the login-item action the binding runs with the switch's new value.
    bindSwitch(switchRow(rows, u"launchAtLogin"_s, u"Launch at login"_s), Settings::launchAtLogin,
               &GeneralPane::setLaunchAtLogin);

    PreferencesForm::section(form, u"Delivery"_s, rows);
    bindSwitch(switchRow(rows, u"pasteAtCursor"_s, u"Paste at cursor"_s), Settings::pasteAtCursor);
    bindSwitch(switchRow(rows, u"playSoundOnFinish"_s, u"Play sound on finish"_s),
               Settings::playSoundOnFinish);
    bindSwitch(switchRow(rows, u"showTimerOnPill"_s, u"Show elapsed time on pill"_s),
               Settings::showTimerOnPill);

    PreferencesForm::section(form, u"Setup"_s, rows);
    {
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new QLabel(u"Run setup again"_s));
        texts->addWidget(
            PreferencesForm::caption(u"Re-check permissions or switch to a different OpenAI key."_s));
        row->addLayout(texts, 1);
        auto *showSetup = new QPushButton(u"Show setup"_s);
        showSetup->setObjectName(u"showSetup"_s);
        connect(showSetup, &QPushButton::clicked, this, &GeneralPane::runSetupAgain);
        row->addWidget(showSetup, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    }

    PreferencesForm::section(form, u"Recent transcripts"_s, rows);
    // Not bound to a setting: the store holds the enabled flag, and redrawHistory sets the box
    // from it.
    keepRecent_ = switchRow(rows, u"keepRecentTranscripts"_s, u"Keep recent transcripts"_s);
    connect(keepRecent_, &QCheckBox::toggled, this,
            [this](bool value) { recentTranscripts_.setEnabled(value); });
    {
        auto *row = new QHBoxLayout;
        row->addWidget(
            PreferencesForm::caption(u"Text only, last 5, on this computer. Audio is never saved."_s), 1);
        clearHistory_ = new QPushButton(u"Clear history"_s);
        clearHistory_->setObjectName(u"clearHistory"_s);
        connect(clearHistory_, &QPushButton::clicked, this, &GeneralPane::clearHistory);
        row->addWidget(clearHistory_, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    }
    // Both subscriptions are kept as members for the pane's lifetime. The direct call below sets
    // the first state before any change arrives.
    itemsSubscription_ = recentTranscripts_.observeItems([this] { redrawHistory(); });
    enabledSubscription_ = recentTranscripts_.observeEnabled([this] { redrawHistory(); });
    redrawHistory();

    PreferencesForm::section(form, u"Legal"_s, rows);
    linkRow(rows, u"privacyPolicy"_s, u"Privacy Policy"_s, &ExternalLinks::privacyPolicy);
    linkRow(rows, u"termsOfService"_s, u"Terms of Service"_s, &ExternalLinks::termsOfService);

    PreferencesForm::section(form, u"About"_s, rows);
    {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(u"Version"_s));
        row->addStretch(1);
        auto *version = new QLabel(versionText(buildVersionEntries()));
        version->setObjectName(u"version"_s);
        version->setTextFormat(Qt::PlainText);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The version text is 85% of the pane's font size: 13 points gives about 11.
        mono.setPointSizeF(font().pointSizeF() * 0.85);
        version->setFont(mono);
        version->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(version);
        rows->addLayout(row);
    }
    form->addStretch(1);
}

GeneralPane::~GeneralPane() = default;

void GeneralPane::redrawHistory()
{
    // Blocks toggled while the box is set from the store, so the redraw never writes back to the
    // store and starts another redraw.
    const QSignalBlocker quiet(keepRecent_);
    keepRecent_->setChecked(recentTranscripts_.enabled());
    // Clear history shows only while at least one transcript is kept.
    clearHistory_->setVisible(!recentTranscripts_.items().isEmpty());
}

void GeneralPane::setLaunchAtLogin(bool value)
{
    LoginItem &item = LoginItem::mainApp();
    try {
        if (value) {
            const LoginItem::Status status = item.status();
            // Registers only when no item is in place. Any other status is left as it is.
            if (status == LoginItem::Status::notRegistered || status == LoginItem::Status::notFound)
                item.registerItem();
        } else {
            item.unregisterItem();
        }
    } catch (const std::exception &) {
        // On any exception the stored value is rewritten to whether the item is really enabled.
        Settings::launchAtLogin.write(item.status() == LoginItem::Status::enabled);
    }
}

void GeneralPane::runSetupAgain()
{
    // Resets first, so the callback opens the onboarding at its first step.
    AppSettings::resetOnboarding();
    // Without a callback, the reset still happens and nothing opens.
    if (onShowOnboarding_)
        onShowOnboarding_();
}

void GeneralPane::clearHistory()
{
    recentTranscripts_.clear();
}

QString GeneralPane::versionText(const VersionEntries &entries)
{
    // For example, entries "1.2" and none give "v1.2 (0)".
    return u"v"_s + entries.shortVersion.value_or(u"0.0"_s) + u" ("_s + entries.buildNumber.value_or(u"0"_s)
        + u")"_s;
}

GeneralPane::VersionEntries GeneralPane::buildVersionEntries()
{
    auto entry = [](const char *text) -> std::optional<QString> {
        const QString value = QString::fromUtf8(text);
        // An empty build string counts as missing, so versionText supplies its fallback.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    };
    return {entry(BuildInfo::shortVersion), entry(BuildInfo::buildNumber)};
}

} // namespace wendle
