/*
 * Returns the TrayPresence that Shared<TrayPresence> hands out for the process.
 */
#include "TrayPresence.h"

#include "Shared.h"

namespace wendle {

TrayPresence &TrayPresence::shared()
{
    return Shared<TrayPresence>::get();
}

} // namespace wendle
