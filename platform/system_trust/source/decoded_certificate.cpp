/*
 * Decodes a certificate once and answers questions about its names, key, signature and purposes.
 * The constructor parses the DER, then fills a record of plain fields whose blobs point into the
 * object's own members or into the OpenSSL object, so they last as long as the certificate does.
 * The key is read before the object is complete, because signature checks depend on whether its
 * curve is a named one. The const methods work on that state, and the signature check takes the
 * issuer's key through the accessor that withholds unsuitable keys.
 */
#include "decoded_certificate.h"

#include "der_reader.h"

#include <system_trust/key_purpose.h>

#include <algorithm>
#include <optional>

namespace system_trust {

namespace {

/// The application certificate policies extension, 1.3.6.1.4.1.311.21.10, by which a vendor states purposes.
constexpr uint8_t kApplicationPoliciesOid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x15, 0x0A};

// The bytes of the OID without tag and length, borrowed from the object.
OidContent ContentOf(const ASN1_OBJECT* oid)
{
    return {OBJ_get0_data(oid), OBJ_length(oid)};
}

// The blob borrows the encoding that the name holds, so the X509 object must outlive it.
Blob NameDer(const X509_NAME* name)
{
    Blob der;
    Require(X509_NAME_get0_der(name, &der.data, &der.size) == 1, kErrorBadEncoding);
    return der;
}

} // namespace

Certificate::Certificate(ByteView der)
    : der_(der.begin(), der.end()), sha1_(Digest(EVP_sha1(), der)),
      native_(DecodeExactly<X509, X509_free>(d2i_X509, der))
{
    Require(native_ != nullptr, kErrorBadEncoding);
    // OpenSSL decodes the extensions at their first use; let that happen before threads share the object.
    X509_get_extension_flags(Native());

    // Encoding the number and reading the element back yields its exact content bytes, including a
    // leading zero that keeps a large number positive.
    const Bytes serialElement = Encode(i2d_ASN1_INTEGER, X509_get0_serialNumber(Native()));
    const ByteView serial = DerReader(serialElement).Read(V_ASN1_INTEGER);
    // Stored with the least significant byte first: content 00 8F 01 becomes 01 8F 00. The bytes
    // live in a member because info_ points at them.
    serialNumber_.assign(serial.rbegin(), serial.rend());

    info_.serialNumber = ToBlob(serialNumber_);
    info_.issuer = NameDer(Issuer());
    info_.subject = NameDer(Subject());
    info_.notBefore = ToFileTime(X509_get0_notBefore(Native()));
    info_.notAfter = ToFileTime(X509_get0_notAfter(Native()));
    ReadPublicKey();
    repeatsAnExtension_ = FindRepeatedExtension();
    // With both output arguments null, OpenSSL also returns null for an extension that occurs more
    // than once.
    points_.reset(
        static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(Native(), NID_crl_distribution_points, nullptr, nullptr)));
}

/// RFC 5280 §4.2 allows one instance of each extension. OpenSSL marks repeats only of the extensions that it knows.
bool Certificate::FindRepeatedExtension() const
{
    std::vector<ByteView> ids;
    for (int i = 0; i < X509_get_ext_count(Native()); ++i)
    {
        const ASN1_OBJECT* id = X509_EXTENSION_get_object(X509_get_ext(Native(), i));
        ids.emplace_back(OBJ_get0_data(id), OBJ_length(id));
    }
    const auto less = [](ByteView first, ByteView second) {
        return std::ranges::lexicographical_compare(first, second);
    };
    // Sorting brings equal OIDs together, so comparing neighbours finds a repeat in any position:
    // C, A, C becomes A, C, C.
    std::sort(ids.begin(), ids.end(), less);
    return std::adjacent_find(ids.begin(), ids.end(), SameBytes) != ids.end();
}

// Fills the key members first and info_.publicKey last, since that record points into them.
// Changing those members later could leave its pointers dangling.
void Certificate::ReadPublicKey()
{
    X509_ALGOR* algorithm = nullptr;
    Require(X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &algorithm, X509_get_X509_PUBKEY(Native())) == 1,
            kErrorBadEncoding);
    keyAlgorithm_ = OidText(algorithm->algorithm);
    // Absent parameters leave the bytes empty, while an explicit NULL is stored as 05 00.
    // HasSameKey therefore tells the two apart.
    if (algorithm->parameter)
        keyParameters_ = Encode(i2d_ASN1_TYPE, algorithm->parameter);
    // An elliptic curve key names its curve by an OID. Absent parameters, or parameters of another
    // type, set the flag, and VerificationKey then returns null.
    hasExplicitCurve_ = OBJ_obj2nid(algorithm->algorithm) == NID_X9_62_id_ecPublicKey &&
                        (!algorithm->parameter || algorithm->parameter->type != V_ASN1_OBJECT);

    publicKeyDer_ = Encode(i2d_X509_PUBKEY, X509_get_X509_PUBKEY(Native()));

    constexpr long kUnusedBitsMask = 0x7;
    const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(Native());
    // OpenSSL keeps the count of unused bits of a bit string in the low three bits of its flags; a
    // key of whole bytes gives 0.
    info_.publicKey = {keyAlgorithm_.c_str(), ToBlob(keyParameters_), ToBlob(View(key)),
                       static_cast<uint32_t>(key->flags & kUnusedBitsMask)};
}

// The key is borrowed from the certificate and must not be freed by the caller. It is also null
// when OpenSSL cannot decode the key.
EVP_PKEY* Certificate::VerificationKey() const
{
    // Whoever may choose the curve can claim another's public point as their own (CVE-2020-0601, RFC 5480 §2.1.1).
    return hasExplicitCurve_ ? nullptr : X509_get0_pubkey(Native());
}

bool Certificate::HasSameKey(const Certificate& other) const
{
    return keyAlgorithm_ == other.keyAlgorithm_ && keyParameters_ == other.keyParameters_ &&
           SameBytes(View(info_.publicKey.key), View(other.info_.publicKey.key));
}

// Compares names in OpenSSL's canonical form, so differences in letter case or spacing need not
// separate them. A match says nothing about the signature, which IsSignedBy checks.
bool Certificate::NamesIssuer(const Certificate& issuer) const
{
    return X509_NAME_cmp(Issuer(), issuer.Subject()) == 0;
}

bool Certificate::IsSignedBy(const Certificate& issuer) const
{
    EVP_PKEY* key = issuer.VerificationKey();
    // X509_verify returns 0 for a wrong signature and a negative value for an error, so only 1
    // counts as success.
    return key && X509_verify(Native(), key) == 1;
}

bool Certificate::IsAuthority() const
{
    return X509_check_ca(Native()) != 0;
}

// Collects the purposes from two extensions and leaves the decision to PurposesAllow. An absent
// extension is passed as null and a present one as a list, even if empty, so "not stated" stays
// distinct from "states nothing".
bool Certificate::AllowsUsage(std::string_view usage) const
{
    // The last argument restricts the text to dotted form; a name such as serverAuth yields null
    // and so allows nothing.
    const Owned<ASN1_OBJECT, ASN1_OBJECT_free> required(OBJ_txt2obj(std::string(usage).c_str(), 1));
    if (!required)
        return false;

    // Stated purposes that do not decode allow nothing.
    std::optional<std::vector<OidContent>> policies;
    // Declared outside the block because the collected OIDs point into it and are still read by
    // the final call.
    Owned<CERTIFICATEPOLICIES, CERTIFICATEPOLICIES_free> applicationPolicies;
    if (const X509_EXTENSION* extension = FindExtension(kApplicationPoliciesOid))
    {
        applicationPolicies = DecodeExactly<CERTIFICATEPOLICIES, CERTIFICATEPOLICIES_free>(
            d2i_CERTIFICATEPOLICIES, View(X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extension))));
        if (!applicationPolicies)
            return false;
        policies.emplace();
        for (int i = 0; i < sk_POLICYINFO_num(applicationPolicies.get()); ++i)
            policies->push_back(ContentOf(sk_POLICYINFO_value(applicationPolicies.get(), i)->policyid));
    }
    std::optional<std::vector<OidContent>> usages;
    Owned<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free> extendedKeyUsage;
    // Presence is tested apart from decoding, since a null from the decoder alone could mean
    // either an absent extension or a malformed one.
    if (HasExtension(NID_ext_key_usage))
    {
        extendedKeyUsage.reset(
            static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(Native(), NID_ext_key_usage, nullptr, nullptr)));
        if (!extendedKeyUsage)
            return false;
        usages.emplace();
        for (int i = 0; i < sk_ASN1_OBJECT_num(extendedKeyUsage.get()); ++i)
            usages->push_back(ContentOf(sk_ASN1_OBJECT_value(extendedKeyUsage.get(), i)));
    }
    return PurposesAllow(policies ? &*policies : nullptr, usages ? &*usages : nullptr, ContentOf(required.get()));
}

const X509_EXTENSION* Certificate::FindExtension(OidContent oid) const
{
    for (int i = 0; i < X509_get_ext_count(Native()); ++i)
    {
        const X509_EXTENSION* extension = X509_get_ext(Native(), i);
        if (SameBytes(ContentOf(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extension))), oid))
            return extension;
    }
    return nullptr;
}

// Compares whole encodings rather than pointers, so two objects decoded from the same bytes count
// as one. The list must hold no null pointers.
bool Contains(const Certificates& certificates, const Certificate& certificate)
{
    return std::any_of(certificates.begin(), certificates.end(),
                       [&](const CertificatePtr& other) { return other->Der() == certificate.Der(); });
}

} // namespace system_trust
