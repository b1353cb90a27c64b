#pragma once

#include "core/Pasteboard.h"

namespace wendle::test {

// A clipboard in memory. Every write, ours or a simulated other program's, moves the change
// count, as the real one does.
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() override { return changeCount_; }
    QCoro::Task<PasteboardSnapshot> snapshot() override
    {
        ++snapshots;
        co_return contents;
    }
    QCoro::Task<void> writeText(const QString &text) override
    {
        contents = {{QStringLiteral("text/plain"), text.toUtf8()}};
        ++changeCount_;
        if (reads)
            reads = 0;
        co_return;
    }
    QCoro::Task<void> restore(const PasteboardSnapshot &snapshot) override
    {
        contents = snapshot;
        ++restores;
        ++changeCount_;
        co_return;
    }

    // Another program puts something on the clipboard.
    void writeFromElsewhere(const PasteboardSnapshot &snapshot)
    {
        contents = snapshot;
        ++changeCount_;
    }
    QString text() const
    {
        for (const PasteboardFormat &format : contents)
            if (format.type == u"text/plain")
                return QString::fromUtf8(format.data);
        return {};
    }

    std::optional<int> textReads() override { return reads; }

    PasteboardSnapshot contents;
    // How often the written text was read, once the test follows it; nothing as a clipboard
    // that cannot tell.
    std::optional<int> reads;
    int snapshots = 0;
    int restores = 0;

private:
    qint64 changeCount_ = 0;
};

} // namespace wendle::test
