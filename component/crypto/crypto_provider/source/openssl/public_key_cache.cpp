#include "openssl/public_key_cache.h"

#include <mutex>

namespace crypto::crypto_provider::openssl {
namespace {

/// Far more issuers than a long run of files names: a signature and its timestamp bring two to six, and a few CAs sign
/// most files. A flood of distinct keys empties the cache after this many and never makes it larger.
constexpr size_t kMaxKeyCount = 256;
/// An RSA key of 16384 bits encodes in 2.1 kB, the keys in use in under 600 bytes. Larger ones are decoded each time,
/// so that the cache holds at most 1 MiB of encodings.
constexpr size_t kMaxEncodedSize = 4096;

} // namespace

std::shared_ptr<PublicKeyCache> PublicKeyCache::Share()
{
    static std::mutex mutex;
    static std::weak_ptr<PublicKeyCache> current;

    const std::lock_guard lock(mutex);
    auto cache = current.lock();
    if (!cache)
        current = cache = std::make_shared<PublicKeyCache>();
    return cache;
}

std::shared_ptr<EVP_PKEY> PublicKeyCache::Decode(vyr::ByteRange encoded)
{
    std::string bytes(encoded.begin(), encoded.end());
    {
        const std::shared_lock lock(mutex_);
        if (const auto found = keys_.find(bytes); found != keys_.end())
            return found->second;
    }

    const unsigned char* cursor = encoded.data();
    std::shared_ptr<EVP_PKEY> key =
        cryptolib::Owned<EVP_PKEY, EVP_PKEY_free>(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(encoded.size())));
    if (key && encoded.size() <= kMaxEncodedSize)
    {
        const std::lock_guard lock(mutex_);
        if (keys_.size() == kMaxKeyCount)
            keys_.clear();
        keys_.emplace(std::move(bytes), key);
    }
    return key;
}

} // namespace crypto::crypto_provider::openssl
