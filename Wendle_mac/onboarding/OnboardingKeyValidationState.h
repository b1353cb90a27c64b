#pragma once

#include <QString>

namespace wendle {

// Where the check of one key stands, as the API key step shows it. An invalid state carries
// the text the user reads.
class OnboardingKeyValidationState {
public:
    enum class Case {
        invalid,
        idle,
        checking,
        valid
    };

    static OnboardingKeyValidationState invalid(QString message)
    {
        return OnboardingKeyValidationState(Case::invalid, std::move(message));
    }
    static OnboardingKeyValidationState idle() { return OnboardingKeyValidationState(Case::idle, {}); }
    static OnboardingKeyValidationState checking()
    {
        return OnboardingKeyValidationState(Case::checking, {});
    }
    static OnboardingKeyValidationState valid() { return OnboardingKeyValidationState(Case::valid, {}); }

    Case stateCase() const { return case_; }
    bool is(Case c) const { return case_ == c; }
    // The text of an invalid state; empty for every other case.
    const QString &message() const { return message_; }

    friend bool operator==(const OnboardingKeyValidationState &,
                           const OnboardingKeyValidationState &) = default;

private:
    OnboardingKeyValidationState(Case c, QString message)
        : case_(c)
        , message_(std::move(message))
    {}
    Case case_;
    QString message_;
};

} // namespace wendle
