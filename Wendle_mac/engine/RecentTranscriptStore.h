#pragma once

#include "core/Observation.h"
#include "core/Shared.h"
#include "engine/RecentTranscript.h"

#include <QList>
#include <QMetaObject>

#include <functional>
#include <optional>

namespace wendle {

class UserDefaults;

// The user's last few transcripts, newest first, kept while history is on and stored under
// "recentTranscripts" so that they survive a restart; "keepRecentTranscripts" says whether
// history is on (absent means on). Nothing else writes those two keys. Both are read again,
// from the settings file, whenever the application becomes active. Main thread only; no
// operation fails.
class RecentTranscriptStore {
public:
    static constexpr qsizetype capacity = 5;

    explicit RecentTranscriptStore(UserDefaults &defaults);
    ~RecentTranscriptStore();
    RecentTranscriptStore(const RecentTranscriptStore &) = delete;
    RecentTranscriptStore &operator=(const RecentTranscriptStore &) = delete;

    // Shared<RecentTranscriptStore>: the store over the standard defaults in the program.
    static RecentTranscriptStore &shared() { return Shared<RecentTranscriptStore>::get(); }

    const QList<RecentTranscript> &items() const { return items_.get(); }
    bool enabled() const { return enabled_.get(); }
    [[nodiscard]] Subscription observeItems(std::function<void()> callback)
    {
        return items_.subscribe(std::move(callback));
    }
    [[nodiscard]] Subscription observeEnabled(std::function<void()> callback)
    {
        return enabled_.subscribe(std::move(callback));
    }
    UserDefaults &defaults() const { return defaults_; }

    // Keeps text, trimmed of white space and line breaks, in front of the list, dropping the
    // oldest beyond five, and stores the list. Ignored while history is off or when nothing
    // is left after trimming.
    void add(const QString &text, RecentTranscriptEngine engine, const std::optional<QString> &languageCode);
    // Remembers the choice; turning history off also forgets the list, as clear() does.
    // Turning it on brings nothing back.
    void setEnabled(bool value);
    // Forgets the list, and removes the copies of unreadable settings files kept aside, which
    // hold transcripts too; whether history is on stays as it is.
    void clear();

private:
    void load();
    void save();
    void refreshFromDefaults();
    bool enabledFromDefaults() const;

    Observable<QList<RecentTranscript>> items_;
    Observable<bool> enabled_{true};
    UserDefaults &defaults_;
    QMetaObject::Connection activation_;
};

} // namespace wendle
