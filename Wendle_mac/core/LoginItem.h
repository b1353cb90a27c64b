#pragma once

#include "Shared.h"

#include <QString>

namespace wendle {

// Starting the program when the user logs in. The four statuses keep the numbering the
// preferences rely on: a login item that is enabled or waits for the user's approval needs no
// registration.
class LoginItem {
public:
    enum class Status {
        notRegistered = 0,
        enabled = 1,
        requiresApproval = 2,
        notFound = 3
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Both throw GenericError when the change could not be made; the status then tells what
    // is in place.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;

    // The running program's login item: Shared<LoginItem>, an XdgAutostartLoginItem for the
    // program's own path in the program.
    static LoginItem &mainApp() { return Shared<LoginItem>::get(); }
};

} // namespace wendle
