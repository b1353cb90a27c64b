/*
 * Returns the CompositorBlur that Shared<CompositorBlur> currently holds.
 */
#include "CompositorBlur.h"

#include "Shared.h"

namespace wendle {

CompositorBlur &CompositorBlur::shared()
{
    return Shared<CompositorBlur>::get();
}

} // namespace wendle
