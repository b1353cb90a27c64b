#pragma once

#include "core/Shared.h"
#include "core/UrlOpener.h"

#include <QList>
#include <QUrl>

namespace wendle::test {

// Records what would have been opened.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;

private:
    Shared<UrlOpener>::Override override_{*this};
};

} // namespace wendle::test
