// OpenSSL's 1.1.1 API as the components call it. Each function of source/bound_functions.h is a stub that binds the
// library's function on first use, and throws std::runtime_error when it cannot.
#pragma once

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <memory>

// OpenSSL 3 renamed these functions and made the bound names macros.
#undef EVP_PKEY_base_id
#undef EVP_PKEY_bits
#undef EVP_PKEY_id
#undef EVP_PKEY_security_bits

extern "C" {
int EVP_PKEY_base_id(const EVP_PKEY* key);
int EVP_PKEY_bits(const EVP_PKEY* key);
int EVP_PKEY_id(const EVP_PKEY* key);
int EVP_PKEY_security_bits(const EVP_PKEY* key);
}

namespace crypto::cryptolib {

template <auto Free>
struct Disposer
{
    /// An object is leaked, rather than the host ended, when the library lacks its free function.
    void operator()(auto* object) const noexcept
    {
        try
        {
            Free(object);
        }
        catch (...)
        {}
    }
};

/// Owns an object of the library: Owned<EVP_PKEY, EVP_PKEY_free>.
template <class T, auto Free>
using Owned = std::unique_ptr<T, Disposer<Free>>;

} // namespace crypto::cryptolib
