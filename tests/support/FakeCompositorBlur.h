#pragma once

#include "core/CompositorBlur.h"
#include "core/Shared.h"

#include <QRegion>
#include <QWindow>

#include <map>

namespace wendle::test {

// A compositor the test decides on: whether it offers the blur, and the region each window
// asked for. Stands in for the shared one while it lives.
class FakeCompositorBlur final : public CompositorBlur {
public:
    bool available() override { return offered; }
    bool setRegion(QWindow *window, const QRegion &region) override
    {
        regions[window] = region;
        return true;
    }
    void clear(QWindow *window) override { regions.erase(window); }

    bool offered = true;
    std::map<QWindow *, QRegion> regions;

private:
    Shared<CompositorBlur>::Override override_{*this};
};

} // namespace wendle::test
