#pragma once

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace wendle::test {

// A random secret that this process holds only masked, and a count of the plain copies of it
// in the process's memory, freed memory included: a test hands the plain secret out (to
// another program, which copies it), wipes its own, and then finds what the code under test
// left behind.
class MemorySecret {
public:
    explicit MemorySecret(int length = 48)
    {
        masked_.resize(length);
        for (char &c : masked_)
            c = char('a' + QRandomGenerator::global()->bounded(26)) ^ mask;
    }

    // Hands the plain secret to use, then wipes it: keep no copy beyond the call.
    void withPlain(const std::function<void(const QByteArray &)> &use) const
    {
        QByteArray plain(masked_.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < plain.size(); ++i)
            plain[i] = masked_[i] ^ mask;
        use(plain);
        explicit_bzero(plain.data(), size_t(plain.size()));
    }

    // Plain copies in the writable memory of this process: heap, stacks, libraries' data.
    // Regions larger than a gigabyte (the sanitizers' shadow memory) are left out. A copy is
    // found by all but its first 16 bytes, over which the allocator writes its own bookkeeping
    // when it takes the memory back: the rest of the secret is still there.
    int copiesInMemory() const
    {
        const QByteArrayView masked = QByteArrayView(masked_).sliced(skipped);
        constexpr size_t chunk = 1 << 20;
        // Read into a mapping of its own, which the scan passes over.
        auto *scratch = static_cast<char *>(mmap(nullptr, chunk + size_t(masked.size()),
                                                 PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (scratch == MAP_FAILED)
            return -1;
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (mem < 0 || !maps.open(QIODevice::ReadOnly)) {
            munmap(scratch, chunk + size_t(masked.size()));
            return -1;
        }
        const QList<QByteArray> regions = maps.readAll().split('\n');
        int copies = 0;
        const auto first = char(masked[0] ^ mask);
        for (const QByteArray &line : regions) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 5 || !fields[1].startsWith("rw"))
                continue;
            const QList<QByteArray> range = fields[0].split('-');
            const auto start = range.value(0).toULongLong(nullptr, 16);
            const auto end = range.value(1).toULongLong(nullptr, 16);
            if (end - start > (1ULL << 30) || start == reinterpret_cast<std::uintptr_t>(scratch)
                || fields.value(5).startsWith("/dev/") || fields.value(5) == "[vvar]")
                continue;
            for (auto at = start; at < end; at += chunk) {
                const size_t want = size_t(std::min<unsigned long long>(end - at, chunk + masked.size() - 1));
                const ssize_t got = pread(mem, scratch, want, off_t(at));
                if (got < masked.size())
                    continue;
                // Copies that start in this chunk; the next one starts where this one's last
                // possible start ends.
                const size_t starts = std::min(size_t(got) - size_t(masked.size()) + 1, chunk);
                for (const char *c = scratch;
                     (c = static_cast<const char *>(memchr(c, first, size_t(scratch + starts - c)))); ++c) {
                    qsizetype i = 1;
                    while (i < masked.size() && char(c[i] ^ mask) == masked[i])
                        ++i;
                    copies += i == masked.size();
                }
            }
        }
        ::close(mem);
        explicit_bzero(scratch, chunk + size_t(masked.size()));
        munmap(scratch, chunk + size_t(masked.size()));
        return copies;
    }

private:
    static constexpr char mask = 0x5a;
    static constexpr qsizetype skipped = 16;
    QByteArray masked_;
};

} // namespace wendle::test
