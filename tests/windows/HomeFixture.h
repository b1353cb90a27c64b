#pragma once

#include "support/DictationFixture.h"
#include "support/ScopedLocale.h"
#include "windows/HomeView.h"
#include "windows/RecentTranscriptsView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <memory>
#include <optional>

namespace wendle::test {

// The engine over fakes, put in place of the shared engine and the shared store of kept
// transcripts, for the views that follow them.
class HomeFixture : public DictationFixture {
protected:
    void SetUp() override
    {
        DictationFixture::SetUp();
        saveApiKey(QStringLiteral("sk-test"));
        Settings::transcriptionMode.write(*defaults, TranscriptionMode::onlineOnly);
        useManager.emplace(*manager);
        useRecents.emplace(*recents);
    }

    void TearDown() override
    {
        view.reset();
        QCoreApplication::processEvents();
        useManager.reset();
        useRecents.reset();
        DictationFixture::TearDown();
    }

    // onQuit: the way to quit a window offers on a desktop without a tray.
    HomeView &showView(std::function<void()> onQuit = {})
    {
        view = std::make_unique<HomeView>([this] { ++preferencesOpened; }, [this] { ++onboardingShown; },
                                          std::move(onQuit));
        view->resize(460, 560);
        view->show();
        settle();
        return *view;
    }

    // The views redraw in a task queued after the change; a page they drop goes with a
    // deferred delete. A dictation or retry asks the keyring for the key on a worker first.
    static void settle() { settleKeyring(); }

    // One whole dictation whose transcript is text, drawn; true when it succeeded.
    bool dictate(const QString &text)
    {
        const bool succeeded = DictationFakes::dictate(text);
        settle();
        return succeeded;
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return view->findChild<T *>(name);
    }
    QString statusText() const { return find<QLabel>(QStringLiteral("statusText"))->text(); }
    QColor statusColor() const
    {
        return find<QLabel>(QStringLiteral("statusText"))->palette().color(QPalette::WindowText);
    }
    QString orb() const { return find(QStringLiteral("statusOrb"))->property("orb").toString(); }
    bool retryShown() const { return find(QStringLiteral("retryButton"))->isVisibleTo(view.get()); }
    bool shown(const QString &name) const
    {
        QWidget *widget = find(name);
        return widget && widget->isVisibleTo(view.get());
    }

    // Dates and times in a known language unless a test picks another.
    ScopedLocale locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    std::optional<Shared<DictationManager>::Override> useManager;
    std::optional<Shared<RecentTranscriptStore>::Override> useRecents;
    std::unique_ptr<HomeView> view;
    int preferencesOpened = 0;
    int onboardingShown = 0;
};

} // namespace wendle::test
