// The records of an evdev node, however the reads split them: the first byte sets the size of
// each read. A record is never read before all its bytes have come, never twice, and less than
// a record is ever left waiting.
#include "FuzzInput.h"

#include "linux/EvdevKeySource.h"

#include <linux/input.h>

using namespace wendle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t readSize = size_t(data[0]) % (2 * sizeof(input_event)) + 1;
    const uint8_t *stream = data + 1;
    const size_t length = size - 1;

    EvdevKeySource::RecordState state;
    size_t effects = 0;
    for (size_t offset = 0; offset < length; offset += readSize) {
        const size_t n = std::min(readSize, length - offset);
        EvdevKeySource::readRecords(state, QByteArrayView(stream + offset, qsizetype(n)), KEY_FN,
                                    [&](EvdevKeySource::RecordEffect) { ++effects; });
        if (state.pending.size() >= qsizetype(sizeof(input_event))
            || size_t(state.pending.size()) != (offset + n) % sizeof(input_event))
            fuzz::broken("whole records were left unread");
    }
    if (effects > length / sizeof(input_event))
        fuzz::broken("more effects than records");
    return 0;
}
