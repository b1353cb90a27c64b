#pragma once

#include <QDateTime>
#include <QString>

#include <variant>

namespace wendle {

// What the floating pill shows. Two values are equal when they are the same case with equal
// payloads: dates to the millisecond, messages by content.
class PillDisplayState {
public:
    struct Recording {
        QDateTime startedAt;
        bool showTimer = true;
        friend bool operator==(const Recording &, const Recording &) = default;
    };
    struct Transcribing {
        QDateTime startedAt;
        friend bool operator==(const Transcribing &, const Transcribing &) = default;
    };
    struct Delivered {
        friend bool operator==(const Delivered &, const Delivered &) = default;
    };
    struct Copied {
        friend bool operator==(const Copied &, const Copied &) = default;
    };
    // Where a failed recording is retried, which the error's hint names: the tray menu's
    // "Retry last" (Ctrl+R while the menu is open), or the home window's "Retry" on a desktop
    // without a tray, where no shortcut reaches it.
    enum class RetryPlace {
        trayMenu,
        homeWindow
    };
    struct Error {
        QString message;
        bool canRetry = false;
        RetryPlace retryPlace = RetryPlace::trayMenu;
        friend bool operator==(const Error &, const Error &) = default;
    };

    // In the order of their ordinals, which key the change animation.
    enum class Case {
        recording,
        transcribing,
        delivered,
        copied,
        error
    };

    static PillDisplayState recording(QDateTime startedAt, bool showTimer)
    {
        return PillDisplayState(Recording{std::move(startedAt), showTimer});
    }
    static PillDisplayState transcribing(QDateTime startedAt)
    {
        return PillDisplayState(Transcribing{std::move(startedAt)});
    }
    static PillDisplayState delivered() { return PillDisplayState(Delivered{}); }
    static PillDisplayState copied() { return PillDisplayState(Copied{}); }
    static PillDisplayState error(QString message, bool canRetry,
                                  RetryPlace retryPlace = RetryPlace::trayMenu)
    {
        return PillDisplayState(Error{std::move(message), canRetry, retryPlace});
    }

    Case kind() const { return Case(value_.index()); }
    int ordinal() const { return int(value_.index()); }

    // The payload of the case, or nullptr for another case.
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value_);
    }

    friend bool operator==(const PillDisplayState &, const PillDisplayState &) = default;

private:
    using Value = std::variant<Recording, Transcribing, Delivered, Copied, Error>;
    explicit PillDisplayState(Value value)
        : value_(std::move(value))
    {}
    Value value_;
};

} // namespace wendle
