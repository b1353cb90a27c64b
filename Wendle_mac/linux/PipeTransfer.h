#pragma once

#include <QByteArray>

#include <chrono>
#include <optional>

namespace wendle {

// A clipboard's data goes from its owner to a reader through a pipe: these move it with a time
// limit, so that a peer that stops reading or writing cannot hold up the main thread.

// Reads the pipe to its end while data keeps coming: until nothing has come for `silence`, or
// until `giveUp` however it comes; nothing then, or when reading failed.
std::optional<QByteArray> readToEnd(int fd, std::chrono::milliseconds silence,
                                    std::chrono::steady_clock::time_point giveUp);

// write() that never raises SIGPIPE: a reader that closes its end before taking everything
// would otherwise end the whole program. Sets errno as write() does (EPIPE for a reader gone).
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size);

// Writes all of data, or until the deadline or the reader goes away; true when all of it went.
bool writeAll(int fd, const QByteArray &data, std::chrono::steady_clock::time_point deadline);

} // namespace wendle
