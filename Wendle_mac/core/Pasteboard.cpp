#include "Pasteboard.h"

#include <algorithm>
#include <iterator>
#include <string.h>

namespace wendle {

void forgetBytes(QByteArray &bytes)
{
    // data() of an array held nowhere else is its own buffer, not a copy.
    if (bytes.isDetached())
        explicit_bzero(bytes.data(), size_t(bytes.capacity()));
    bytes = QByteArray();
}

void appendForgetting(QByteArray &whole, QByteArrayView more)
{
    if (whole.size() + more.size() > whole.capacity()) {
        QByteArray larger;
        larger.reserve(std::max(2 * whole.capacity(), whole.size() + more.size()));
        larger.append(QByteArrayView(whole));
        forgetBytes(whole);
        whole = std::move(larger);
    }
    whole.append(more);
}

bool isClipboardDataType(QStringView type)
{
    static constexpr QStringView protocolTargets[] = {
        // Requests of the protocol itself, and the type of data that comes in pieces.
        u"TARGETS", u"MULTIPLE", u"TIMESTAMP", u"SAVE_TARGETS", u"DELETE", u"INSERT_SELECTION",
        u"INSERT_PROPERTY", u"INCR",
        // What the owner says of itself and of where the selection lies in it, and the server's
        // resources it names: all stale once another program serves the contents.
        u"CLIENT_WINDOW", u"HOST_NAME", u"USER", u"PROCESS", u"TASK", u"NAME", u"CLASS", u"OWNER_OS",
        u"LENGTH", u"LIST_LENGTH", u"CHARACTER_POSITION", u"LINE_NUMBER", u"COLUMN_NUMBER", u"SPAN",
        u"DRAWABLE", u"PIXMAP", u"BITMAP", u"COLORMAP", u"FOREGROUND", u"BACKGROUND"};
    return !type.isEmpty()
        && std::find(std::begin(protocolTargets), std::end(protocolTargets), type)
        == std::end(protocolTargets);
}

} // namespace wendle
