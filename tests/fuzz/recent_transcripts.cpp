// The stored recent transcripts: whatever the settings hold under their key is read without
// harm, and the records read from it are stored and read back the same.
#include "FuzzInput.h"

#include "engine/RecentTranscript.h"

using namespace wendle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<DecodedRecentTranscripts> decoded =
        decodeRecentTranscripts(fuzz::bytesOf(data, size));
    if (!decoded)
        return 0;
    const std::optional<DecodedRecentTranscripts> again =
        decodeRecentTranscripts(encodeRecentTranscripts(decoded->records));
    if (!again || again->unreadable != 0)
        fuzz::broken("stored records do not read back");
    if (again->records != decoded->records)
        fuzz::broken("a record changed across a save");
    return 0;
}
