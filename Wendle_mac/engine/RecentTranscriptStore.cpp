#include "RecentTranscriptStore.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/UserDefaults.h"
#include "engine/Settings.h"

#include <QGuiApplication>

namespace wendle {

RecentTranscriptStore::RecentTranscriptStore(UserDefaults &defaults)
    : defaults_(defaults)
{
    enabled_.set(enabledFromDefaults());
    load();
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        activation_ = QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                                       [this](Qt::ApplicationState state) {
                                           if (state == Qt::ApplicationActive)
                                               refreshFromDefaults();
                                       });
    }
}

RecentTranscriptStore::~RecentTranscriptStore()
{
    QObject::disconnect(activation_);
}

void RecentTranscriptStore::add(const QString &text, RecentTranscriptEngine engine,
                                const std::optional<QString> &languageCode)
{
    if (!enabled_.peek())
        return;
    // QString::trimmed removes every Unicode white space and line break at both ends.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<RecentTranscript> items = items_.peek();
    items.prepend(
        RecentTranscript{QUuid::createUuid(), trimmed, Clock::shared().now(), engine, languageCode});
    if (items.size() > capacity)
        items.resize(capacity);
    items_.set(std::move(items));
    save();
}

void RecentTranscriptStore::setEnabled(bool value)
{
    Settings::keepRecentTranscripts.write(defaults_, value);
    enabled_.set(value);
    if (!value)
        clear();
}

void RecentTranscriptStore::clear()
{
    items_.set({});
    Settings::recentTranscripts.remove(defaults_);
    // Copies of a settings file that could not be read hold the transcripts of their day too:
    // a user who clears the history means those as well.
    defaults_.removeSetAsideCopies();
}

void RecentTranscriptStore::load()
{
    const std::optional<QByteArray> data = Settings::recentTranscripts.read(defaults_);
    if (!data) {
        items_.set({});
        return;
    }
    std::optional<DecodedRecentTranscripts> decoded = decodeRecentTranscripts(*data);
    // One unreadable record costs only itself: the others are kept, and the next save leaves it
    // out. Only a list with nothing readable in it is dropped from the store.
    if (!decoded || (decoded->records.isEmpty() && decoded->unreadable > 0)) {
        qCWarning(lcSettings) << "the stored recent transcripts could not be read; they are dropped";
        Settings::recentTranscripts.remove(defaults_);
        items_.set({});
        return;
    }
    if (decoded->unreadable > 0)
        qCWarning(lcSettings) << decoded->unreadable << "stored recent transcripts could not be read";
    QList<RecentTranscript> items = std::move(decoded->records);
    if (items.size() > capacity)
        items.resize(capacity);
    items_.set(std::move(items));
}

void RecentTranscriptStore::save()
{
    Settings::recentTranscripts.write(defaults_, encodeRecentTranscripts(items_.peek()));
}

void RecentTranscriptStore::refreshFromDefaults()
{
    // The settings file may have been changed by hand since it was last read.
    defaults_.synchronize();
    enabled_.set(enabledFromDefaults());
    load();
}

bool RecentTranscriptStore::enabledFromDefaults() const
{
    return Settings::keepRecentTranscripts.read(defaults_);
}

} // namespace wendle
