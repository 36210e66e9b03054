// A certificate as the whole library shares it: decoded once, then immutable.
#pragma once

#include "openssl_support.h"

#include <system_trust/certificate.h>

namespace system_trust {

class Certificate
{
public:
    /// Throws when `der` is not exactly one certificate.
    explicit Certificate(ByteView der);
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    const Bytes& Der() const { return der_; }
    const Bytes& Sha1() const { return sha1_; }
    const CertInfo& Info() const { return info_; }
    X509* Native() const { return native_.get(); }
    const X509_NAME* Subject() const { return X509_get_subject_name(Native()); }
    const X509_NAME* Issuer() const { return X509_get_issuer_name(Native()); }

    /// Null for a key that must not verify anything.
    EVP_PKEY* VerificationKey() const;
    /// The SubjectPublicKeyInfo as the certificate encodes it: the key's identity for what was verified with it.
    const Bytes& PublicKeyDer() const { return publicKeyDer_; }
    /// The algorithm and its parameters count as well as the key's bits.
    bool HasSameKey(const Certificate& other) const;
    bool NamesIssuer(const Certificate& issuer) const;
    bool IsSignedBy(const Certificate& issuer) const;
    bool IsAuthority() const;
    bool IsValidAt(FileTime time) const { return info_.notBefore <= time && time <= info_.notAfter; }
    /// The purposes that it states allow `usage`, an OID in dotted text, by the rule of every validator.
    bool AllowsUsage(std::string_view usage) const;
    bool HasExtension(int nid) const { return X509_get_ext_by_NID(Native(), nid, -1) >= 0; }
    /// Whether two extensions have the same OID, known to OpenSSL or not.
    bool RepeatsAnExtension() const { return repeatsAnExtension_; }
    /// Its CRL distribution points (RFC 5280 §4.2.1.13); null when it has none, or none that decode.
    const CRL_DIST_POINTS* DistributionPoints() const { return points_.get(); }

private:
    void ReadPublicKey();
    /// The first extension of the OID, known to OpenSSL or not.
    const X509_EXTENSION* FindExtension(std::span<const uint8_t> oid) const;
    bool FindRepeatedExtension() const;

    Bytes der_;
    Bytes sha1_;
    Owned<X509, X509_free> native_;
    Bytes serialNumber_;
    std::string keyAlgorithm_;
    Bytes keyParameters_;
    Bytes publicKeyDer_;
    bool hasExplicitCurve_ = false;
    bool repeatsAnExtension_ = false;
    Owned<CRL_DIST_POINTS, CRL_DIST_POINTS_free> points_;
    CertInfo info_;
};

using CertificatePtr = std::shared_ptr<const Certificate>;
using Certificates = std::vector<CertificatePtr>;

bool Contains(const Certificates& certificates, const Certificate& certificate);

/// The encoding as a key of ordered containers; it lasts as long as the bytes.
inline std::string_view DerKey(ByteView der)
{
    return {reinterpret_cast<const char*>(der.data()), der.size()};
}

} // namespace system_trust
