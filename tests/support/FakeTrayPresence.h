#pragma once

#include "core/Shared.h"
#include "core/TrayPresence.h"

namespace wendle::test {

// A desktop whose trays the test puts up and takes down. Stands in for the shared presence
// while it lives.
class FakeTrayPresence final : public TrayPresence {
public:
    explicit FakeTrayPresence(bool statusNotifierHost = false, bool xembedTray = false)
        : statusNotifierHost_(statusNotifierHost)
        , xembedTray_(xembedTray)
    {}

    bool statusNotifierHost() const override { return statusNotifierHost_; }
    bool xembedTray() const override { return xembedTray_; }

    void set(bool statusNotifierHost, bool xembedTray)
    {
        statusNotifierHost_ = statusNotifierHost;
        xembedTray_ = xembedTray;
        Q_EMIT changed();
    }

private:
    bool statusNotifierHost_;
    bool xembedTray_;
    Shared<TrayPresence>::Override override_{*this};
};

} // namespace wendle::test
