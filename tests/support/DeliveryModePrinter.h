#pragma once

#include "engine/FocusPaster.h"

#include <ostream>

namespace wendle {

// A failed comparison names the outcome rather than printing its bytes.
inline void PrintTo(const FocusPaster::DeliveryMode &mode, std::ostream *out)
{
    if (mode.isPasted()) {
        *out << "pasted";
        return;
    }
    *out << "clipboardOnly(" << rawValue(*mode.clipboardReason()).toStdString() << ')';
}

} // namespace wendle
