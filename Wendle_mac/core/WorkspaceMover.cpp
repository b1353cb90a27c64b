/*
 * Returns the single WorkspaceMover held by Shared<WorkspaceMover>.
 */
#include "WorkspaceMover.h"

#include "Shared.h"

namespace wendle {

WorkspaceMover &WorkspaceMover::shared()
{
    return Shared<WorkspaceMover>::get();
}

} // namespace wendle
