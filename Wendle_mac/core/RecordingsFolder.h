#pragma once

#include <QString>

namespace wendle {

// Where recordings are kept until the engine deletes them. They hold the user's voice, so they
// live in a folder only the user can enter, inside the per-user runtime folder, never in the
// shared temporary folder.
class RecordingsFolder {
public:
    // "<XDG runtime dir>/wendle-recordings".
    static QString defaultPath();

    // Creates the folder (mode 0700) when it is missing and narrows an existing one to 0700.
    // Throws GenericError when that fails.
    static void ensurePrivate(const QString &path);

    // Creates a new, empty file readable and writable by the user only (mode 0600). Fails
    // with GenericError when the file already exists or cannot be made, so a recording never
    // writes into a file it did not create.
    static void createPrivateFile(const QString &path);

    // Deletes every file an earlier run left in the folder (recordings of failed dictations,
    // or of a run that ended mid-recording); returns how many. Only for a moment when no
    // recording of this user can be running: at start, once the single-instance lock is held.
    static int removeLeftovers(const QString &path);
};

} // namespace wendle
