/*
 * Returns the shared compositor blur, first registering an X11 implementation as the factory when
 * none is set.
 */
#include "CompositorBlur.h"

#include "Shared.h"
#include "X11CompositorBlur.h"

namespace wendle {

CompositorBlur &CompositorBlur::shared()
{
    if (!Shared<CompositorBlur>::hasFactory())
        Shared<CompositorBlur>::setFactory([] { return std::make_unique<X11CompositorBlur>(); });
    return Shared<CompositorBlur>::get();
}

} // namespace wendle
