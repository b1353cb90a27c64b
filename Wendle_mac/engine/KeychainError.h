#pragma once

#include "core/Error.h"

#include <cstdint>

namespace wendle {

// Failures of KeychainService::save and deleteItem.
class KeychainError final : public ErrorBase<KeychainError> {
public:
    enum class Case {
        unhandled,
        invalidValue
    };

    static KeychainError unhandled(std::int32_t status) { return KeychainError(Case::unhandled, status); }
    static KeychainError invalidValue() { return KeychainError(Case::invalidValue, 0); }

    Case errorCase() const { return case_; }
    std::int32_t status() const { return status_; }

    QString errorDescription() const override
    {
        if (case_ == Case::invalidValue)
            return QStringLiteral("Keyring value could not be encoded");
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
