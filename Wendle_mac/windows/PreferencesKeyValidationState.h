#pragma once

#include <QString>

#include <utility>

namespace wendle {

// The state of the last check of the API key in the preferences. The onboarding keeps an enum
// of its own with the same cases; neither uses the other's.
struct PreferencesKeyValidationState {
    enum class Case {
        invalid,
        idle,
        checking,
        valid
    };
    Case stateCase = Case::idle;
    QString message; // invalid only

    static PreferencesKeyValidationState invalid(QString message)
    {
        return {Case::invalid, std::move(message)};
    }
    static PreferencesKeyValidationState idle() { return {Case::idle, {}}; }
    static PreferencesKeyValidationState checking() { return {Case::checking, {}}; }
    static PreferencesKeyValidationState valid() { return {Case::valid, {}}; }
    friend bool operator==(const PreferencesKeyValidationState &,
                           const PreferencesKeyValidationState &) = default;
};

} // namespace wendle
