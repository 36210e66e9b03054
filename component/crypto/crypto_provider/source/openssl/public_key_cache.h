// Decoded public keys. OpenSSL 3 takes far longer to decode a key than to verify with it, and does so under locks
// that all threads share.
#pragma once

#include <cryptolib_binding/cryptolib.h>
#include <vyr/framework.h>

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

namespace crypto::crypto_provider::openssl {

class PublicKeyCache
{
public:
    /// The module's one cache. It ends with its last holder, so no key is left to free when the module is unloaded.
    static std::shared_ptr<PublicKeyCache> Share();

    /// Null when the library cannot decode the SubjectPublicKeyInfo.
    std::shared_ptr<EVP_PKEY> Decode(vyr::ByteRange encoded);

private:
    std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<EVP_PKEY>> keys_;
};

} // namespace crypto::crypto_provider::openssl
