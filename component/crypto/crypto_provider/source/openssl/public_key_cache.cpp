#include "openssl/public_key_cache.h"

#include <mutex>

namespace crypto::crypto_provider::openssl {
namespace {

constexpr size_t kMaxKeyCount = 256;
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
