#pragma once

#include "core/UrlOpener.h"

namespace wendle {

// The desktop's opener (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

} // namespace wendle
