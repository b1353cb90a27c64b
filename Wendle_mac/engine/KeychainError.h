#pragma once

#include "core/Error.h"

#include <cstdint>

namespace wendle {

// Failures of KeychainService: of save and deleteItem, and of read when the keyring holds an
// item it cannot give (locked) or does not answer in time.
class KeychainError final : public ErrorBase<KeychainError> {
public:
    enum class Case {
        unhandled,
        invalidValue,
        // The item's collection is locked and stayed so (the unlock prompt was dismissed, or
        // not answered in time).
        locked,
        // The keyring did not answer within the call's time limit.
        timedOut
    };

    static KeychainError unhandled(std::int32_t status) { return KeychainError(Case::unhandled, status); }
    static KeychainError invalidValue() { return KeychainError(Case::invalidValue, 0); }
    static KeychainError locked() { return KeychainError(Case::locked, 0); }
    static KeychainError timedOut() { return KeychainError(Case::timedOut, 0); }

    Case errorCase() const { return case_; }
    std::int32_t status() const { return status_; }

    QString errorDescription() const override
    {
        switch (case_) {
        case Case::unhandled:
            break;
        case Case::invalidValue:
            return QStringLiteral("Keyring value could not be encoded");
        case Case::locked:
            return QStringLiteral("Keyring is locked");
        case Case::timedOut:
            return QStringLiteral("Keyring did not answer");
        }
        return QStringLiteral("Keyring error ") + QString::number(status_);
    }

private:
    KeychainError(Case c, std::int32_t status)
        : case_(c)
        , status_(status)
    {}
    Case case_;
    std::int32_t status_;
};

} // namespace wendle
