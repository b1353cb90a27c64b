#include "KeychainService.h"

#include "core/Logging.h"
#include "core/SecretStore.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace wendle {

KeychainService::KeychainService(QString service)
    : service_(std::move(service))
{}

KeychainService::KeychainService(QString service, SecretStore &store)
    : service_(std::move(service))
    , store_(&store)
{}

SecretStore &KeychainService::store() const
{
    return store_ ? *store_ : SecretStore::shared();
}

std::optional<QString> KeychainService::read(const KeychainAccount &account) const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = store().read(service_, account.name);
    } catch (const SecretStoreError &error) {
        qCWarning(lcPlatform) << "keyring read failed:" << error.code() << error.detail();
        return std::nullopt;
    }
    if (!bytes)
        return std::nullopt;
    // The secret store hands back whatever bytes an item holds; only valid UTF-8 is a text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool KeychainService::contains(const KeychainAccount &account) const
{
    try {
        return store().contains(service_, account.name);
    } catch (const SecretStoreError &error) {
        qCWarning(lcPlatform) << "keyring search failed:" << error.code() << error.detail();
        return false;
    }
}

void KeychainService::save(const KeychainAccount &account, const QString &text) const
{
    // A lone surrogate has no UTF-8 form; the encoder would put a replacement in its place.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        throw KeychainError::invalidValue();
    try {
        store().write(service_, account.name, bytes);
    } catch (const SecretStoreError &error) {
        qCWarning(lcPlatform) << "keyring write failed:" << error.code() << error.detail();
        throw KeychainError::unhandled(error.code());
    }
}

void KeychainService::deleteItem(const KeychainAccount &account) const
{
    try {
        store().remove(service_, account.name);
    } catch (const SecretStoreError &error) {
        qCWarning(lcPlatform) << "keyring delete failed:" << error.code() << error.detail();
        throw KeychainError::unhandled(error.code());
    }
}

} // namespace wendle
