// The settings file as it lies on disk: whatever it holds is read without harm, and every value
// read from it comes back unchanged, with its type, after a save and a second read.
#include "FuzzInput.h"

#include "core/UserDefaults.h"

using namespace wendle;

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it)
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FileUserDefaults::FileContents contents = FileUserDefaults::parse(fuzz::bytesOf(data, size));
    if (!contents.readable && (contents.complete || !contents.values.isEmpty()))
        fuzz::broken("an unreadable file gave values");

    const FileUserDefaults::FileContents again =
        FileUserDefaults::parse(FileUserDefaults::serialize(contents.values));
    if (!again.readable || !again.complete || again.values.size() != contents.values.size())
        fuzz::broken("a saved file does not read back whole");
    UserDefaults store;
    for (auto it = contents.values.begin(); it != contents.values.end(); ++it) {
        if (!sameValue(it.value(), again.values.value(it.key())))
            fuzz::broken("a value changed across a save");
        if (!UserDefaults::isStorable(it.value()))
            fuzz::broken("a value read from the file cannot be stored");
        // The readings every setting goes through.
        store.set(it.key(), it.value());
        (void)store.string(it.key());
        (void)store.boolValue(it.key());
        (void)store.doubleValue(it.key());
        (void)store.data(it.key());
    }
    return 0;
}
