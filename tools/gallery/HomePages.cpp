// The home window in each status row and the recents page in each state, driven through a
// dictation engine over the tests' fakes (a scripted recorder and cloud engine, an in-memory
// keyring and settings store, virtual time), exactly as the window meets the real engine.

#include "HomePages.h"

#include "core/Error.h"
#include "engine/Settings.h"
#include "support/DictationFakes.h"
#include "windows/HomeView.h"
#include "windows/HomeWindowController.h"

#include <QAbstractButton>
#include <QApplication>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace wendle::gallery {

namespace {

// The engine over the tests' fakes, installed as the shared engine and store, with a key saved
// and the cloud engine chosen.
class Engine : public test::DictationFakes {
public:
    Engine()
    {
        Settings::transcriptionMode.write(*defaults, TranscriptionMode::onlineOnly);
        saveApiKey(u"sk-gallery"_s);
    }

    Shared<DictationManager>::Override useManager{*manager};
    Shared<RecentTranscriptStore>::Override useRecents{*recents};
};

const QString sampleText = u"Let's move the design review to Thursday at three, and ask Priya to bring the "
                           "updated onboarding flow. Also remind me to send the invoice before Friday."_s;

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QImage render(QWidget *window, qreal ratio)
{
    QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    window->render(&image);
    return image;
}

struct Page {
    QString name;
    std::function<void(Engine &)> before; // the store and engine before the window opens
    std::function<void(Engine &, QWidget *)> after; // what happens once it is open
    bool withoutTray = false; // the desktop has no tray: the window offers Quit
};

} // namespace

void renderHomePages(const std::function<void(const QString &, const QImage &)> &write)
{
    const auto keep = [](Engine &e) {
        e.recents->add(u"An earlier note about the quarterly numbers."_s, RecentTranscriptEngine::local,
                       std::nullopt);
        e.recents->add(sampleText, RecentTranscriptEngine::openAI, u"en"_s);
    };
    const auto openRecents = [](Engine &, QWidget *window) {
        window->findChild<QAbstractButton *>(u"recentsButton"_s)->click();
    };
    const std::vector<Page> pages{
        {u"home-ready"_s, keep, {}},
        {u"home-ready-no-tray"_s, keep, {}, true},
        {u"home-recording"_s, keep, [](Engine &e, QWidget *) { e.record(); }},
        {u"home-transcribing"_s, keep,
         [](Engine &e, QWidget *) {
             e.cloud.delay = 1h;
             e.record();
             spawnTask([&e](CancellationToken) -> QCoro::Task<void> {
                 (void)co_await e.manager->stopAndTranscribe();
             });
         }},
        {u"home-error-retry"_s, keep,
         [](Engine &e, QWidget *) {
             e.cloud.failWith(GenericError(u"offline"_s));
             e.dictate({});
         }},
        {u"home-error"_s, keep,
         [](Engine &e, QWidget *) {
             e.recorder->setStartRefused(true);
             try {
                 test::await(e.manager->startRecording());
             } catch (...) {}
         }},
        {u"home-copied"_s, keep, [](Engine &e, QWidget *) { e.dictate(u"Ship it on Monday."_s); }},
        {u"home-delivered"_s, keep,
         [](Engine &e, QWidget *) {
             e.defaults->set(Settings::pasteAtCursor.key(), true);
             e.dictate(u"Ship it on Monday."_s);
         }},
        {u"home-empty"_s, {}, {}},
        {u"home-history-off"_s, [](Engine &e) { e.recents->setEnabled(false); }, {}},
        {u"recents-list"_s,
         [](Engine &e) {
             e.recents->add(u"Pick up the dry cleaning."_s, RecentTranscriptEngine::local, u""_s);
             e.recents->add(u"Dear team, thanks for the quick turnaround on the launch checklist."_s,
                            RecentTranscriptEngine::openAI, u"en"_s);
             e.recents->add(u"Termin am Donnerstag um drei verschieben."_s, RecentTranscriptEngine::local,
                            u"de"_s);
             e.recents->add(sampleText, RecentTranscriptEngine::openAI, std::nullopt);
         },
         openRecents},
        {u"recents-empty"_s, {}, openRecents},
        {u"recents-history-off"_s, [](Engine &e) { e.recents->setEnabled(false); }, openRecents},
    };
    for (const Page &page : pages) {
        Engine engine;
        if (page.before)
            page.before(engine);
        HomeWindowController controller;
        if (page.withoutTray) {
            controller.onQuit = [] {};
            controller.setOffersQuit(true);
        }
        controller.show();
        settle();
        if (page.after)
            page.after(engine, controller.window());
        settle();
        for (qreal ratio : {1.0, 2.0})
            write(u"%1-%2x"_s.arg(page.name).arg(int(ratio)), render(controller.window(), ratio));
    }
}

} // namespace wendle::gallery
