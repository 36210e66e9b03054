// The one form in which a public key is compared wherever keys are matched: by a host's certificate checker and by the
// module's, in the certificate databases, in a module's saved state and in a host's own lists of keys.
//
// A certificate may carry its key in any encoding that the cryptographic library reads, and the library verifies the
// same signatures with each of them: an EC point compressed or hybrid (X9.62, SEC 1 §2.3.4), integers with BER
// lengths or leading zero bytes, bytes after the key. Compared as they stand, each would be another key that escapes a
// distrust of the first. The module and its hosts are separate programs, so the form is written here, once, in the
// library's own calls; scripts/make-database makes the same calls.
#pragma once

#include <crypto/crypto_provider/public_key_type.h>
#include <vyr/range.h>
#include <vyr/vector.h>

#include <openssl/asn1.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <climits>
#include <memory>

// OpenSSL 3 deprecates the calls of its 1.1.1 API that read one type of key, which is the API that the module binds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace crypto::crypto_provider {
namespace canonical_key_detail {

/// An object is leaked, rather than the program ended, where the module's binding lacks the library's free function.
template <class T, auto Free>
struct Freeing
{
    void operator()(T* object) const noexcept
    {
        try
        {
            Free(object);
        }
        catch (...)
        {}
    }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, Freeing<T, Free>>;

/// The library reads lengths as int; a larger input holds no key that it reads.
inline bool FitsInt(vyr::ByteRange bytes) noexcept
{
    return bytes.size() <= static_cast<std::size_t>(INT_MAX);
}

/// The DER of an object of the library, written by its own i2d function; empty when it writes nothing.
template <class T, auto Write>
vyr::Bytes WriteDer(const T* object)
{
    const int size = Write(object, nullptr);
    if (size <= 0)
        return {};
    vyr::Bytes der(static_cast<std::size_t>(size));
    unsigned char* cursor = der.data();
    return Write(object, &cursor) == size ? der : vyr::Bytes();
}

/// RSAPublicKey (RFC 3279 §2.3.1) as the library reads it, whatever the OID beside it: n and e, minimal and positive.
inline vyr::Bytes RsaKey(vyr::ByteRange key)
{
    const unsigned char* cursor = key.data();
    const Owned<RSA, RSA_free> rsa(d2i_RSAPublicKey(nullptr, &cursor, static_cast<long>(key.size())));
    return rsa ? WriteDer<RSA, i2d_RSAPublicKey>(rsa.get()) : vyr::Bytes();
}

/// DSA's y (RFC 3279 §2.3.2): the INTEGER as the library reads it. Its parameters do not take part, so a distrust of
/// the key also holds for a certificate that states them otherwise or leaves them to its issuer.
inline vyr::Bytes DsaKey(vyr::ByteRange key)
{
    const unsigned char* cursor = key.data();
    const Owned<ASN1_INTEGER, ASN1_INTEGER_free> y(d2i_ASN1_INTEGER(nullptr, &cursor, static_cast<long>(key.size())));
    return y ? WriteDer<ASN1_INTEGER, i2d_ASN1_INTEGER>(y.get()) : vyr::Bytes();
}

/// An EC point (RFC 5480 §2.2) on the curve of the parameters, uncompressed (SEC 1 §2.3.3).
inline vyr::Bytes EcKey(vyr::ByteRange parameters, vyr::ByteRange key)
{
    const unsigned char* cursor = parameters.data();
    const Owned<EC_GROUP, EC_GROUP_free> curve(
        d2i_ECPKParameters(nullptr, &cursor, static_cast<long>(parameters.size())));
    const Owned<EC_POINT, EC_POINT_free> point(curve ? EC_POINT_new(curve.get()) : nullptr);
    if (!point || EC_POINT_oct2point(curve.get(), point.get(), key.data(), key.size(), nullptr) != 1)
        return {};

    const auto write = [&](unsigned char* buffer, std::size_t size) {
        return EC_POINT_point2oct(curve.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, buffer, size, nullptr);
    };
    vyr::Bytes uncompressed(write(nullptr, 0));
    if (uncompressed.empty() || write(uncompressed.data(), uncompressed.size()) != uncompressed.size())
        return {};
    return uncompressed;
}

} // namespace canonical_key_detail

/// The key of a SubjectPublicKeyInfo in the form in which it is compared: the content of its BIT STRING as the library
/// reads it, written again in DER (RFC 5280 §4.1.2.7, RFC 3279, RFC 5480). `parameters` is the whole element of the
/// algorithm's parameters, empty when there is none. A key already in this form comes out as it went in (an RSA or DSA
/// key in DER, an uncompressed point), so records of such keys made before keep their meaning. A key that the library
/// cannot read verifies nothing, and stands for itself; so does a key of another type. May throw where the module's
/// binding cannot reach the library.
///
/// The form leaves out DSA's parameters and an EC key's curve. Whoever chooses them can sign under any y or point
/// (with g = y, or an explicit curve whose base is the point), so a key in this form may distrust but must vouch for
/// nothing that another's parameters could sign: no certificate is trusted by its key in it, and a key alone is trusted
/// only as a strong name's, which is RSA. A road that trusts by a key of another type must compare its parameters too.
inline vyr::Bytes CanonicalPublicKey(PublicKeyType type, vyr::ByteRange parameters, vyr::ByteRange key)
{
    namespace detail = canonical_key_detail;
    if (!detail::FitsInt(parameters) || !detail::FitsInt(key))
        return vyr::ToBytes(key);

    vyr::Bytes canonical;
    switch (type)
    {
    case PublicKeyType::Rsa:
        canonical = detail::RsaKey(key);
        break;
    case PublicKeyType::Dsa:
        canonical = detail::DsaKey(key);
        break;
    case PublicKeyType::Ecdsa:
        canonical = detail::EcKey(parameters, key);
        break;
    default:
        return vyr::ToBytes(key);
    }
    if (!canonical.empty())
        return canonical;
    // The error queue belongs to the caller's thread, where a stale entry would fail a later call.
    ERR_clear_error();
    return vyr::ToBytes(key);
}

} // namespace crypto::crypto_provider

#pragma GCC diagnostic pop
