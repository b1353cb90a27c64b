/*
 * Returns the shared secret store: the Secret Service keychain, built on first use, or an override
 * set by setShared.
 */
#include "SecretStore.h"

#include "SecretServiceKeychain.h"

namespace wendle {

namespace {
SecretStore *sharedOverride = nullptr;
}

SecretStore &SecretStore::shared()
{
    static SecretServiceKeychain keychain;
    return sharedOverride ? *sharedOverride : keychain;
}

void SecretStore::setShared(SecretStore *store)
{
    sharedOverride = store;
}

} // namespace wendle
