// Owners of the system's catalogue handles.
#pragma once

#include "winapi/crypto_functions.h"

#include <crypto/crypto_provider/hash_type.h>

namespace crypto::crypto_provider::winapi {

/// One catalogue that a search found. It must not outlive the CatAdminContext that it came from.
class CatalogContext
{
public:
    CatalogContext() = default;
    CatalogContext(sys::CatalogAdmin* admin, sys::Catalog* catalog) : catalog_(catalog, Releaser{admin}) {}

    bool IsValid() const noexcept { return catalog_ != nullptr; }
    bool GetInfo(sys::CatalogInfo& info) const { return api::CryptCATCatalogInfoFromContext(catalog_.get(), &info, 0); }

private:
    struct Releaser
    {
        void operator()(sys::Catalog* catalog) const { api::CryptCATAdminReleaseCatalogContext(admin, catalog, 0); }

        sys::CatalogAdmin* admin;
    };

    std::unique_ptr<sys::Catalog, Releaser> catalog_{nullptr, Releaser{nullptr}};
};

class CatAdminContext
{
public:
    /// The algorithm may be null, and a system with only the older function ignores it.
    vyr::result_t Acquire(const char16_t* hashAlgorithm)
    {
        admin_.reset();
        sys::CatalogAdmin* admin = nullptr;
        const vyr::result_t result = IsAcquireContext2Bound() ? api::CryptCATAdminAcquireContext2(&admin, hashAlgorithm)
                                                              : api::CryptCATAdminAcquireContext(&admin);
        if (vyr::SUCCEEDED(result))
            admin_.reset(admin);
        return result;
    }

    sys::CatalogAdmin* Get() const noexcept { return admin_.get(); }

    /// The first catalogue that lists the hash. When the context is not valid, os::LastError tells why.
    CatalogContext EnumCatalogFromHash(vyr::ByteRange hash) const
    {
        const auto size = static_cast<uint32_t>(hash.size());
        return {Get(), api::CryptCATAdminEnumCatalogFromHash(Get(), hash.data(), size, 0, nullptr)};
    }

private:
    struct Releaser
    {
        void operator()(sys::CatalogAdmin* admin) const { api::CryptCATAdminReleaseContext(admin, 0); }
    };

    std::unique_ptr<sys::CatalogAdmin, Releaser> admin_;
};

/// Catalogues list SHA-1 and SHA-256 digests, which their sizes tell apart; None for any other size.
inline HashType CatalogHashType(size_t digestSize) noexcept
{
    for (const HashType type : {HashType::Sha1, HashType::Sha256})
    {
        if (GetDigestSize(type) == digestSize)
            return type;
    }
    return HashType::None;
}

} // namespace crypto::crypto_provider::winapi
