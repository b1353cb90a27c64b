// The autostart entry read back from the user's autostart folder, which other programs and the
// user may have edited: any text is read without harm.
#include "FuzzInput.h"

#include "linux/XdgAutostartLoginItem.h"

#include <QBuffer>

using namespace wendle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer entry(&bytes);
    entry.open(QIODevice::ReadOnly | QIODevice::Text);
    (void)XdgAutostartLoginItem::isHiddenEntry(entry);
    return 0;
}
