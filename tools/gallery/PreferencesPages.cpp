/*
 * Renders the preferences window's General and Transcription panes, each inside the window and
 * alone at full height, into named pictures at 1x and 2x: first with fresh settings, then with
 * every switch and field changed. preferencesGalleryPages installs a UserDefaults and a recents
 * store of its own as the shared ones. transcriptionPages adds an in-memory keyring and a model
 * manager over a temporary folder, whose hub stalls mid-download and which can build no
 * recognizer. It also points the key check at a local port where nothing listens. The overrides
 * last only as long as their scopes, so every pane must be built and drawn inside them.
 */
#include "PreferencesPages.h"

#include "core/Clock.h"
#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "engine/KeychainService.h"
#include "engine/ModelManager.h"
#include "engine/OpenAIAPI.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/Settings.h"
#include "windows/GeneralPane.h"
#include "windows/PreferencesView.h"
#include "windows/TranscriptionPane.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

#include <QApplication>
#include <QPainter>
#include <QTabWidget>
#include <QWidget>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace wendle;

namespace {

// Showing the widget and running one round of events lets layout and polish happen before drawing.
// The size is rounded up to whole device pixels: a 301-unit-wide pane is 602 pixels at 2x, and
// would be ceil(451.5) = 452 at 1.5. The fill uses the palette's window colour, so areas the
// widget leaves transparent look as they do in the window.
QImage render(QWidget &widget, qreal ratio)
{
    widget.show();
    QApplication::processEvents();
    QImage image(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image);
    return image;
}

// Names the pictures NAME-1x and NAME-2x, for example "preferences-general-defaults-2x". render
// runs once per ratio, so the widget is shown and laid out again each time.
void addBoth(std::vector<std::pair<QString, QImage>> &pages, const QString &name, QWidget &widget)
{
    for (qreal ratio : {1.0, 2.0})
        pages.emplace_back(u"%1-%2x"_s.arg(name).arg(int(ratio)), render(widget, ratio));
}

// The keyring of the gallery: in memory.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override
    {
        // Returns a copy of the stored bytes, or nullopt when the (service, account) pair was
        // never written or has been removed.
        auto it = items_.find({service, account});
        return it == items_.end() ? std::nullopt : std::optional(it->second);
    }
    bool contains(const QString &service, const QString &account) override
    {
        return items_.count({service, account}) > 0;
    }
    void write(const QString &service, const QString &account, const QByteArray &secret) override
    {
        // Writing a pair that is already stored replaces its secret. Removing a pair that was
        // never stored leaves the map unchanged.
        items_[{service, account}] = secret;
    }
    void remove(const QString &service, const QString &account) override { items_.erase({service, account}); }

private:
    // Keyed on the (service, account) pair. It lives only as long as the store, so nothing reaches
    // the desktop's keyring.
    std::map<std::pair<QString, QString>, QByteArray> items_;
};

// A hub whose downloads report a fraction and then wait until cancelled.
class StalledRepository final : public ModelRepository {
public:
    QCoro::Task<QString> download(ModelDownloadRequest request, CancellationToken token) override
    {
        // Reports 0.37 at once, so the pane shows a partly filled bar. It then waits on the token
        // for up to an hour, much longer than any page takes.
        request.progress(0.37);
        co_await wendle::sleep(std::chrono::hours(1), token);
        co_return QString();
    }
    QString defaultEndpoint() const override { return u"http://127.0.0.1:9/hub"_s; }
    // writeVariant's folder repeats this repository name under "models/".
    QString defaultRepository() const override { return u"gallery/models"_s; }
};

class NoRecognizers final : public SpeechRecognizerFactory {
public:
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(SpeechRecognizerConfig) override
    {
        // Because the co_return makes this function a coroutine, the throw runs inside its body
        // and is handed to the task's promise rather than escaping the call to create.
        throw GenericError(u"no recognizer in the gallery"_s);
        co_return std::shared_ptr<SpeechRecognizer>();
    }
};

void spin(int milliseconds)
{
    // Unlike a single processEvents, this keeps running events until the time is up even when none
    // are pending. That lets timers and asynchronous work, such as the download's progress and the
    // key check, reach the widgets. Each round waits at most 10 ms.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void writeVariant(const QString &root, LocalWhisperModel size)
{
    // Stands in for a downloaded variant: one file per component name, each holding a few
    // placeholder bytes. A file that fails to open is skipped without any report.
    const QString folder = QDir(root).filePath(u"models/gallery/models/"_s + ModelManager::variantName(size));
    QDir().mkpath(folder);
    for (const QString &component : ModelManager::componentNames()) {
        QFile file(QDir(folder).filePath(component));
        if (file.open(QIODevice::WriteOnly))
            file.write("component");
    }
}

void transcriptionPages(std::vector<std::pair<QString, QImage>> &pages)
{
    // The keyring and manager overrides are installed before any pane is built, so the panes find
    // them.
    MemorySecretStore secrets;
    Shared<SecretStore>::Override useSecrets(secrets);
    QTemporaryDir models;
    ModelManager manager(std::make_shared<StalledRepository>(), std::make_shared<NoRecognizers>(),
                         models.filePath(u"WhisperModels"_s));
    Shared<ModelManager>::Override useManager(manager);
    // A refused connection: the stored key's check ends at once, with the network failure.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv(openai::baseURLVariable, "http://127.0.0.1:" + QByteArray::number(port));

    // Fresh settings and no key.
    {
        TranscriptionPane pane;
        // The pane alone is made 1000 units high so its whole form shows. The view below stays at
        // the window's own size, on its second tab (index 1).
        pane.resize(PreferencesView::width, 1000);
        addBoth(pages, u"preferences-transcription-defaults"_s, pane);
        PreferencesView view({});
        view.tabs()->setCurrentIndex(1);
        addBoth(pages, u"preferences-transcription-window"_s, view);
    }

    // Everything changed: a stored key whose check failed, the full model, a language, a long
    // vocabulary hint, on-device only, base active and small being prepared.
    QCoro::waitFor(KeychainService().save(KeychainAccount::openAIAPIKey(), u"sk-proj-gallery-key"_s));
    // These settings are written before the second pane is built, so it opens on them.
    Settings::transcriptionModel.write(u"gpt-4o-transcribe"_s);
    Settings::transcriptionLanguageCode.write(u"de"_s);
    QStringList terms;
    // 185 terms, "term0" to "term184", joined with ", " into a hint far longer than the field.
    for (int i = 0; i < 185; ++i)
        terms.append(u"term%1"_s.arg(i));
    Settings::vocabularyHint.write(terms.join(u", "_s));
    Settings::transcriptionMode.write(TranscriptionMode::localOnly);
    // base is written to disk and then refresh runs so the manager sees it as present. small is
    // marked pending and its download starts, then stalls at 0.37.
    writeVariant(models.filePath(u"WhisperModels"_s), LocalWhisperModel::base);
    manager.refresh();
    Settings::pendingLocalWhisperModel.write(u"small"_s);
    manager.download(LocalWhisperModel::small);
    {
        TranscriptionPane pane;
        pane.resize(PreferencesView::width, 1120);
        pane.show();
        // Gives the stalled download's progress and the failed key check time to reach the pane
        // before it is drawn.
        spin(300);
        addBoth(pages, u"preferences-transcription-changed"_s, pane);
    }
    // Cancelling ends the hour-long wait while the manager and its folder still exist. The 20 ms
    // spin lets the cancellation run. Unsetting the variable keeps the closed port's URL from
    // anything that runs after this.
    manager.cancelDownload(LocalWhisperModel::small);
    spin(20);
    qunsetenv(openai::baseURLVariable);
}

} // namespace

std::vector<std::pair<QString, QImage>> preferencesGalleryPages()
{
    // Each call builds all of its state afresh, so main can call it once per desktop palette and
    // get the same pages in each theme.
    std::vector<std::pair<QString, QImage>> pages;
    UserDefaults defaults;
    Shared<UserDefaults>::Override useDefaults(defaults);
    {
        // The recents store sits in its own scope, so it is destroyed before the defaults it was
        // built over.
        RecentTranscriptStore recents(defaults);
        Shared<RecentTranscriptStore>::Override useRecents(recents);

        // Fresh settings: every switch at its default, no history.
        {
            PreferencesView view({});
            addBoth(pages, u"preferences-general-defaults"_s, view);
        }
        // Switches changed and a kept transcript, so "Clear history" shows.
        Settings::launchAtLogin.write(true);
        Settings::pasteAtCursor.write(false);
        Settings::playSoundOnFinish.write(true);
        recents.add(u"A kept transcript"_s, RecentTranscriptEngine::openAI, std::nullopt);
        {
            PreferencesView view({});
            addBoth(pages, u"preferences-general-changed"_s, view);
            // The whole form, below the window's fold too.
            GeneralPane pane({});
            // 720 units high, taller than the window, so the form below the fold is drawn too.
            pane.resize(PreferencesView::width, 720);
            addBoth(pages, u"preferences-general-full"_s, pane);
        }
        transcriptionPages(pages);
    }
    return pages;
}
