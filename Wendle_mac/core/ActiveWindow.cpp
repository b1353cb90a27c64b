/*
 * Returns the ActiveWindow that Shared<ActiveWindow> currently holds.
 */
#include "ActiveWindow.h"

#include "Shared.h"

namespace wendle {

ActiveWindow &ActiveWindow::shared()
{
    return Shared<ActiveWindow>::get();
}

} // namespace wendle
