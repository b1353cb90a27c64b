/*
 * Tests the offline fallback settings section against a fake model manager, a fake model
 * repository and a virtual clock. Each test writes preference values, shows the section, and then
 * drives downloads through the manager or by clicking model rows. It then compares the section's
 * status, badges and row tints, and the stored active and pending values. Downloads move only when
 * the test advances the fake clock, so every progress report is exact. Each helper drains events
 * after acting, so the section has caught up before any check. The last test checks that the
 * section and the onboarding turn one fraction into the same whole percent.
 */
#include "OfflineSettingsSection.h"
#include "ModelsFixture.h"
#include "WindowsTestSupport.h"
#include "engine/Settings.h"
#include "onboarding/OnboardingModel.h"
#include "status/ImageProbe.h"
#include "support/DesktopPalettes.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Section = OfflineSettingsSection;
using Tone = Section::FallbackStatus::Tone;
using Status = Section::FallbackStatus;
using Badge = Section::SelectionBadge;
using State = ModelManager::State;

// Short names for the three models the section lists as rows.
constexpr auto tiny = LocalWhisperModel::tiny;
constexpr auto base = LocalWhisperModel::base;
constexpr auto small = LocalWhisperModel::small;

namespace {

class OfflineSettingsSectionTest : public ::testing::Test {
protected:
    ModelManager &manager() { return *models.manager; }
    void show()
    {
        // Replacing the pointer destroys any earlier section, so each call shows a fresh widget
        // built over the same manager.
        section = std::make_unique<Section>(manager());
        section->resize(460, 300);
        section->show();
        // Draining events here lets the first layout and status update run before the test reads
        // anything.
        settle();
    }
    void settle() { drainEvents(); }
    void click(LocalWhisperModel model)
    {
        // Rows are found by object name, "modelRow-" followed by the model's raw value, for
        // example "modelRow-base".
        section->findChild<QAbstractButton *>(u"modelRow-"_s + rawValue(model))->click();
        settle();
    }
    // Reads the raw string stored under the active model's key, so tests see exactly what the
    // section or manager wrote.
    QString active() { return state.defaults->object(Settings::localWhisperModel.key()).toString(); }
    QString pending() { return state.defaults->object(Settings::pendingLocalWhisperModel.key()).toString(); }
    void setPending(const QString &raw)
    {
        state.defaults->set(Settings::pendingLocalWhisperModel.key(), raw);
    }
    void setActive(const QString &raw) { state.defaults->set(Settings::localWhisperModel.key(), raw); }
    // A download that reports the fraction and then waits to be cancelled.
    void downloading(LocalWhisperModel model, double fraction)
    {
        // The queued script is taken by the next download only: it reports the fraction at 10 ms
        // and never finishes. Advancing the clock by exactly 10 ms delivers that one report and
        // leaves the model downloading.
        models.repository->enqueue(FakeModelRepository::hangAfter({{10ms, fraction}}));
        manager().download(model);
        models.clock.advance(10ms);
        settle();
    }
    void failed(LocalWhisperModel model, const QString &message)
    {
        models.repository->enqueue(FakeModelRepository::failingWith(message));
        manager().download(model);
        // The failure arrives asynchronously, so the test spins until the manager reports the
        // failed case before draining the section's updates.
        spinUntil([&] { return manager().state(model).stateCase() == State::Case::failed; });
        settle();
    }
    void finishPrewarm()
    {
        // Five seconds covers the longest prewarm delay any test sets on the factory, so a pending
        // prewarm always ends here.
        models.clock.advance(5s);
        settle();
    }

    // Members are destroyed in reverse order, so the section, which holds a reference to the
    // manager, goes before the models and preference state it reads.
    ScopedPreferencesState state;
    ScopedModelManager models;
    std::unique_ptr<Section> section;
};

TEST_F(OfflineSettingsSectionTest, NothingDownloaded)
{
    // Nothing is on disk and no active value is stored, yet base is tinted active: the section
    // treats base as the active model when no stored value names one.
    show();
    EXPECT_EQ(section->status(),
              (Status{u"Choose a fallback model to prepare it."_s, std::nullopt, Tone::secondary,
                      u"circle.fill"_s, std::nullopt}));
    for (auto model : {tiny, base, small})
        EXPECT_EQ(section->badge(model).text, QString());
    EXPECT_EQ(section->rowTint(base), Section::RowTint::active);
    EXPECT_EQ(section->rowTint(tiny), Section::RowTint::none);
    // The retry button is hidden because the status carries no retry model in its last field.
    EXPECT_FALSE(section->findChild<QPushButton *>(u"fallbackRetry"_s)->isVisible());
}

TEST_F(OfflineSettingsSectionTest, StatusWithoutAPendingModelFollowsTheActiveState)
{
    show();
    // With no pending model, the status follows the active base download; the gear icon and setup
    // wording differ from the pending case.
    downloading(base, 0.5);
    EXPECT_EQ(section->status(),
              (Status{u"Preparing Balanced…"_s, u"Local fallback will be available once setup finishes."_s,
                      Tone::accent, u"gearshape.fill"_s, std::nullopt}));
    EXPECT_EQ(section->badge(base), (Badge{u"50%"_s, Tone::accent}));
    // The hanging download is cancelled first so that failed() can start a fresh download of base.
    manager().cancelDownload(base);
    failed(base, u"Disk full"_s);
    // A failed active model puts itself in the status's retry field, and that is what shows the
    // retry button checked below.
    EXPECT_EQ(section->status(),
              (Status{u"Balanced needs attention."_s, u"Disk full"_s, Tone::orange,
                      u"exclamationmark.circle.fill"_s, base}));
    EXPECT_EQ(section->badge(base), (Badge{u"Retry"_s, Tone::orange}));
    EXPECT_TRUE(section->findChild<QPushButton *>(u"fallbackRetry"_s)->isVisible());
    EXPECT_EQ(section->findChild<QLabel *>(u"fallbackStatusTitle"_s)->text(), u"Balanced needs attention."_s);

    // Putting the files on disk and rescanning turns the failed model ready without any download.
    models.placeOnDisk(base);
    manager().refresh();
    settle();
    EXPECT_EQ(section->status(),
              (Status{u"Balanced fallback ready."_s, std::nullopt, Tone::green, u"checkmark.circle.fill"_s,
                      std::nullopt}));
    EXPECT_EQ(section->badge(base), (Badge{u"Active"_s, Tone::green}));
}

// The status icon's disc stands out at 3 : 1 from the form on light and dark themes, in the
// hue of its state, where the system's green and orange would not on a light one.
TEST_F(OfflineSettingsSectionTest, TheStatusIconStandsOutOnLightAndDarkThemes)
{
    show();
    failed(base, u"Disk full"_s);
    // Runs the contrast check first in the failed (orange) state, then in the ready (green) state
    // after the model lands on disk.
    for (const bool ready : {false, true}) {
        if (ready) {
            models.placeOnDisk(base);
            manager().refresh();
            settle();
        }
        for (const auto &[theme, palette] :
             {std::pair("light", lightDesktopPalette()), std::pair("dark", darkDesktopPalette())}) {
            SCOPED_TRACE(std::string(theme) + (ready ? ", ready" : ", failed"));
            // The palette override lasts for one loop pass; settling afterwards lets the icon
            // repaint in the new theme before it is grabbed.
            ScopedDesktopPalette desktop(palette);
            settle();
            ASSERT_EQ(section->status().tone, ready ? Tone::green : Tone::orange);
            auto *icon = section->findChild<QWidget *>(u"fallbackStatusIcon"_s);
            // The icon's rectangle is mapped into section coordinates, so the grab holds only the
            // icon's pixels over the form background.
            const QImage drawn =
                section->grab(QRect(icon->mapTo(section.get(), QPoint()), icon->size())).toImage();
            EXPECT_GE(inkContrast(drawn, drawn.rect()), 3.0);
        }
    }
}

TEST_F(OfflineSettingsSectionTest, StatusOfAPendingModelInEffect)
{
    // Base on disk is active and small is pending. Once the section is shown, the pending value
    // alone already reads as preparing, with the download arrow icon.
    models.placeOnDisk(base);
    setPending(u"small"_s);
    show();
    EXPECT_EQ(section->status(),
              (Status{u"Preparing Accurate…"_s, u"Balanced stays active until ready."_s, Tone::accent,
                      u"arrow.down.circle.fill"_s, std::nullopt}));
    EXPECT_EQ(section->badge(small), (Badge{u"Preparing"_s, Tone::accent}));
    EXPECT_EQ(section->rowTint(small), Section::RowTint::pending);

    // A percent appears only from 1% up, and fractions round down: 0.009 still reads plain
    // "Preparing", and 0.999 reads 99%, not 100%.
    const struct {
        double fraction;
        QString title;
        QString badge;
    } progress[] = {
        {0.0, u"Preparing Accurate…"_s, u"Preparing"_s}, {0.009, u"Preparing Accurate…"_s, u"Preparing"_s},
        {0.01, u"Preparing Accurate… 1%"_s, u"1%"_s},    {0.37, u"Preparing Accurate… 37%"_s, u"37%"_s},
        {0.999, u"Preparing Accurate… 99%"_s, u"99%"_s}, {1.0, u"Preparing Accurate… 100%"_s, u"100%"_s},
    };
    for (const auto &p : progress) {
        SCOPED_TRACE(p.fraction);
        downloading(small, p.fraction);
        EXPECT_EQ(section->status().title, p.title);
        EXPECT_EQ(section->status().icon, u"arrow.down.circle.fill"_s);
        EXPECT_EQ(section->badge(small).text, p.badge);
        // The pending value is written again after each cancel, so every row of the table starts
        // from the same pending state.
        manager().cancelDownload(small);
        setPending(u"small"_s);
        settle();
    }

    // A failure of the pending model names it as the retry model and shows the error as the
    // detail, while its badge stays at Preparing.
    failed(small, u"The hub answered 503"_s);
    EXPECT_EQ(section->status(),
              (Status{u"Couldn't prepare Accurate."_s, u"The hub answered 503"_s, Tone::orange,
                      u"exclamationmark.circle.fill"_s, small}));
    EXPECT_EQ(section->badge(small), (Badge{u"Preparing"_s, Tone::accent}));
    manager().clearFailure(small);
    // With an empty failure message, the detail falls back to saying that the active model stays
    // active.
    failed(small, QString());
    EXPECT_EQ(section->status().detail, u"Balanced stays active."_s);
}

TEST_F(OfflineSettingsSectionTest, ChoosingAModelDownloadsItAndPromotesItWhenReady)
{
    models.placeOnDisk(base);
    show();
    EXPECT_EQ(section->badge(base), (Badge{u"Active"_s, Tone::green}));
    // The default script serves downloads that have no queued script: 37% after 10 ms, then done
    // after another 10 ms. The factory delay of one second is the prewarm that follows.
    models.repository->setDefaultScript(FakeModelRepository::completeAfter({{10ms, 0.37}, {10ms, 1.0}}));
    models.factory->setDelay(1s);
    // A click writes the pending value at once, before any progress arrives.
    click(small);
    EXPECT_EQ(pending(), u"small"_s);
    models.clock.advance(10ms);
    settle();
    EXPECT_EQ(section->status().title, u"Preparing Accurate… 37%"_s);
    EXPECT_EQ(section->status().detail, u"Balanced stays active until ready."_s);
    models.clock.advance(10ms);
    // After the download completes, the model prewarms, shown by the gear icon, and base stays
    // active until that prewarm ends.
    ASSERT_TRUE(spinUntil([&] { return manager().state(small) == State::preparing(); }));
    settle();
    EXPECT_EQ(section->status().icon, u"gearshape.fill"_s);
    EXPECT_EQ(section->activeModel(), base);

    models.clock.advance(1s);
    // Promotion happens when the prewarm ends: small becomes active, the pending value is cleared,
    // and base drops to a secondary Ready badge.
    ASSERT_TRUE(spinUntil([&] { return active() == u"small"; }));
    EXPECT_EQ(pending(), QString());
    EXPECT_EQ(section->status().title, u"Accurate fallback ready."_s);
    EXPECT_EQ(section->badge(small), (Badge{u"Active"_s, Tone::green}));
    EXPECT_EQ(section->badge(base), (Badge{u"Ready"_s, Tone::secondary}));
}

TEST_F(OfflineSettingsSectionTest, ShowingAgainDuringPrewarmDoesNotPromoteEarly)
{
    models.placeOnDisk(base);
    show();
    models.factory->setDelay(5s);
    click(small);
    ASSERT_TRUE(spinUntil([&] { return manager().state(small) == State::preparing(); }));
    settle();
    // The tab switches away and back: the rescan finds small's folder while it still prewarms.
    section->hide();
    section->show();
    settle();
    // The rescan on showing finds small's files, but promotion still waits for the prewarm to end.
    EXPECT_EQ(section->activeModel(), base);
    EXPECT_EQ(pending(), u"small"_s);
    EXPECT_EQ(section->status().icon, u"gearshape.fill"_s);

    finishPrewarm();
    ASSERT_TRUE(spinUntil([&] { return active() == u"small"; }));
    EXPECT_EQ(pending(), QString());
}

TEST_F(OfflineSettingsSectionTest, APendingModelReadyWhileHiddenIsPromotedOnTheNextShowing)
{
    models.placeOnDisk(base);
    show();
    models.factory->setDelay(1s);
    click(tiny);
    // The section is hidden before the download and prewarm finish, so it cannot react while they
    // complete.
    section->hide();
    models.clock.advance(1s);
    ASSERT_TRUE(
        spinUntil([&] { return manager().state(tiny) == State::ready() && manager().tasks().empty(); }));
    settle();
    // While hidden, the section still reports base, even though the manager already has tiny ready
    // with no tasks left.
    EXPECT_EQ(section->activeModel(), base);
    // The next showing promotes the ready pending model and clears the pending value.
    section->show();
    settle();
    EXPECT_EQ(active(), u"tiny"_s);
    EXPECT_EQ(pending(), QString());
}

TEST_F(OfflineSettingsSectionTest, SelectionBranches)
{
    models.placeOnDisk(base);
    models.placeOnDisk(tiny);
    show();
    // A ready model becomes active at once, cancelling a pending download.
    models.repository->setDefaultScript(FakeModelRepository::hangAfter({}));
    click(small);
    EXPECT_TRUE(manager().state(small).isDownloading());
    // Tiny is already on disk, so clicking it makes it active at once and cancels small's download
    // back to not downloaded.
    click(tiny);
    EXPECT_EQ(active(), u"tiny"_s);
    EXPECT_EQ(pending(), QString());
    EXPECT_EQ(manager().state(small), State::notDownloaded());

    // Clicking the active ready model while another downloads: cancelled, active unchanged.
    click(small);
    click(tiny);
    EXPECT_EQ(active(), u"tiny"_s);
    EXPECT_EQ(pending(), QString());
    EXPECT_EQ(manager().state(small), State::notDownloaded());

    // Clicking the pending model again changes nothing.
    click(small);
    // The request count before the second click shows that clicking the pending model again starts
    // no new download.
    const size_t requests = models.repository->requests().size();
    click(small);
    EXPECT_EQ(models.repository->requests().size(), requests);
    EXPECT_EQ(pending(), u"small"_s);
}

TEST_F(OfflineSettingsSectionTest, AFailedModelIsRetriedWithoutCancellingTheOtherDownload)
{
    models.placeOnDisk(base);
    show();
    failed(tiny, u"No route to the hub"_s);
    models.repository->setDefaultScript(FakeModelRepository::hangAfter({}));
    click(small);
    ASSERT_TRUE(manager().state(small).isDownloading());
    // Clicking a failed model retries it and makes it pending, while small's unrelated download
    // keeps running beside it.
    click(tiny);
    EXPECT_EQ(pending(), u"tiny"_s);
    EXPECT_TRUE(manager().state(small).isDownloading());
    EXPECT_TRUE(manager().state(tiny).isDownloading());

    // Retry from the status box.
    manager().cancelDownload(tiny);
    failed(tiny, u"Again"_s);
    ASSERT_EQ(section->status().retryModel, tiny);
    section->findChild<QPushButton *>(u"fallbackRetry"_s)->click();
    settle();
    EXPECT_TRUE(manager().state(tiny).isDownloading());
    EXPECT_EQ(pending(), u"tiny"_s);
}

TEST_F(OfflineSettingsSectionTest, FastAccurateFastNeverRunsTwoDownloadsOfOneModel)
{
    models.placeOnDisk(base);
    show();
    models.repository->setDefaultScript(FakeModelRepository::completeAfter({{10ms, 0.5}, {10ms, 1.0}}));
    // Three quick clicks start three downloads, but only the last one, tiny's, is still tracked
    // afterwards.
    click(tiny);
    click(small);
    click(tiny);
    EXPECT_EQ(pending(), u"tiny"_s);
    EXPECT_EQ(manager().tasks().size(), 1u);
    EXPECT_TRUE(manager().tasks().contains(tiny));
    // Let the cancelled and the current download run out: only the current one lands.
    models.clock.advance(10ms);
    models.clock.advance(10ms);
    ASSERT_TRUE(spinUntil([&] { return active() == u"tiny"; }));
    EXPECT_EQ(manager().state(small), State::notDownloaded());
    // Three requests, one per click, including the second request for tiny.
    EXPECT_EQ(models.repository->requests().size(), 3u);
    EXPECT_TRUE(manager().tasks().empty());
}

TEST_F(OfflineSettingsSectionTest, ValuesNamingNoModel)
{
    // Neither stored value names a known model: the active value falls back to base, and the
    // pending value reads as none.
    setActive(u"large"_s);
    setPending(u"huge"_s);
    show();
    EXPECT_EQ(section->activeModel(), base);
    EXPECT_EQ(section->pendingModel(), std::nullopt);
    EXPECT_EQ(section->rowTint(base), Section::RowTint::active);
    models.placeOnDisk(tiny);
    manager().refresh();
    settle();
    click(tiny);
    EXPECT_EQ(active(), u"tiny"_s);
    // Choosing a ready model writes the active value but leaves the unrecognised pending string as
    // it was stored.
    EXPECT_EQ(pending(), u"huge"_s);
}

} // namespace

// A size line longer than its row is wide wraps onto a second line, and the row grows to show
// it whole, instead of cutting the line short.
TEST_F(OfflineSettingsSectionTest, ASizeLineTooLongForItsRowWraps)
{
    show();
    auto *row = section->findChild<QAbstractButton *>(u"modelRow-base"_s);
    ASSERT_NE(row, nullptr);
    // Height of the row at the normal width of 460, where the size line fits on one line.
    const int wide = row->height();
    section->resize(230, 300);
    settle();
    const QFontMetrics caption(row->font());
    // At 230 wide the caption wraps, so the row must grow by at least half a caption line's
    // height.
    EXPECT_GE(row->height(), wide + caption.height() / 2) << "at " << row->width() << " wide";
    section->resize(460, 300);
    settle();
    // Widening back must return the row to exactly its one-line height.
    EXPECT_EQ(row->height(), wide);
}

// One download's progress reads the same whole percent in the setup and in the preferences,
// also where the fraction times 100 falls just below its whole percent in floating point.
TEST(DownloadPercentTest, TheSetupAndThePreferencesShowTheSamePercent)
{
    // In floating point, 0.29 times 100 gives 28.999999999999996 and 0.57 times 100 gives
    // 56.99999999999999, yet these must read 29% and 57%. A fraction such as 0.289 still rounds
    // down to 28%.
    const struct {
        double fraction;
        QString shown;
    } cases[] = {{0.01, u"1%"_s},   {0.29, u"29%"_s},  {0.57, u"57%"_s},
                 {0.289, u"28%"_s}, {0.999, u"99%"_s}, {1.0, u"100%"_s}};
    for (const auto &c : cases) {
        const State state = State::downloading(c.fraction);
        EXPECT_EQ(Section::progressText(state, u"Preparing"_s), c.shown) << c.fraction;
        // The onboarding text is its own prefix followed by the same percent string.
        EXPECT_EQ(OnboardingModel::fallbackStatusText(state), u"Preparing on-device fallback… "_s + c.shown)
            << c.fraction;
    }
}
