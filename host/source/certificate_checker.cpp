#include "openssl_ptr.h"

#include <crypto/crypto_provider/canonical_public_key.h>
#include <host/certificate_checker.h>
#include <host/error.h>
#include <vyr/manage_exception.h>

#include <openssl/x509.h>

#include <algorithm>

namespace host {

using namespace crypto::crypto_provider;

namespace {

using Name = OpenSslPtr<X509_NAME, X509_NAME_free>;

/// Cuts the header of the next element off `der` and returns the length of its content; nothing when it is malformed.
std::optional<std::size_t> TakeHeader(vyr::ByteRange& der, int& tagClass)
{
    constexpr int kMalformed = 0x80;
    const unsigned char* content = der.data();
    long length = 0;
    int tag = 0;
    if (ASN1_get_object(&content, &length, &tag, &tagClass, static_cast<long>(der.size())) & kMalformed)
        return std::nullopt;
    der.remove_prefix(static_cast<std::size_t>(content - der.data()));
    return static_cast<std::size_t>(length);
}

/// Steps to the issuer (RFC 5280 §4.1), since decoding a whole certificate costs more than verifying it.
Name ReadIssuer(vyr::ByteRange der)
{
    int tagClass = 0;
    if (!TakeHeader(der, tagClass) || !TakeHeader(der, tagClass))
        return nullptr;

    // The serial number and the signature algorithm; the optional version before them is not of the universal class.
    for (int fieldsToSkip = 2; fieldsToSkip > 0; fieldsToSkip -= tagClass == V_ASN1_UNIVERSAL ? 1 : 0)
    {
        const std::optional<std::size_t> length = TakeHeader(der, tagClass);
        if (!length)
            return nullptr;
        der.remove_prefix(*length);
    }
    return DecodeDer<d2i_X509_NAME, X509_NAME_free>(der);
}

PublicKeyType KeyTypeOf(const ASN1_OBJECT* algorithm)
{
    switch (OBJ_obj2nid(algorithm))
    {
    case NID_rsaEncryption:
    case NID_rsassaPss:
        return PublicKeyType::Rsa;
    case NID_dsa:
        return PublicKeyType::Dsa;
    case NID_X9_62_id_ecPublicKey:
        return PublicKeyType::Ecdsa;
    default:
        return PublicKeyType::Unknown;
    }
}

/// The encoded parameters of a key's algorithm; empty when it has none.
vyr::Bytes ParametersOf(const X509_ALGOR& algorithm)
{
    const int size = algorithm.parameter ? i2d_ASN1_TYPE(algorithm.parameter, nullptr) : 0;
    vyr::Bytes parameters(static_cast<std::size_t>(std::max(size, 0)));
    unsigned char* cursor = parameters.data();
    if (!parameters.empty() && i2d_ASN1_TYPE(algorithm.parameter, &cursor) != size)
        throw Error(vyr::errUnexpected, "cannot encode the parameters of a key");
    return parameters;
}

/// In the form in which the module asks about keys.
vyr::Bytes KeyBits(const X509_PUBKEY* key)
{
    const unsigned char* bits = nullptr;
    int size = 0;
    X509_ALGOR* algorithm = nullptr;
    X509_PUBKEY_get0_param(nullptr, &bits, &size, &algorithm, key);
    return CanonicalPublicKey(KeyTypeOf(algorithm->algorithm), ParametersOf(*algorithm),
                              vyr::ByteRange(bits, static_cast<std::size_t>(size)));
}

vyr::Bytes Sha1(vyr::ByteRange data)
{
    vyr::Bytes digest(GetDigestSize(HashType::Sha1));
    if (!EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha1(), nullptr))
        throw Error(vyr::errNotSupported, "cannot take a thumbprint");
    return digest;
}

} // namespace

struct CertificateChecker::Root
{
    std::vector<std::uint8_t> der;
    OpenSslPtr<X509, X509_free> certificate;
};

struct CertificateChecker::Listed
{
    Status status;
    vyr::Bytes publicKey;
    /// SHA-1, which is what the verifier asks by; empty for a bare key.
    vyr::Bytes thumbprint;
};

CertificateChecker::CertificateChecker() = default;
CertificateChecker::~CertificateChecker() = default;

void CertificateChecker::AddRoots(const std::vector<std::string>& paths)
{
    for (PkiObject& root : ReadPkiObjects(paths, PkiKind::Certificate, PkiUse::Grant))
    {
        auto certificate = DecodeDer<d2i_X509, X509_free>(root.der);
        roots_.push_back({std::move(root.der), std::move(certificate)});
    }
}

void CertificateChecker::SetStatus(const std::vector<std::string>& paths, Status status)
{
    for (const PkiObject& object : ReadPkiObjects(paths, PkiKind::Certificate | PkiKind::PublicKey,
                                                  status == Status::Trusted ? PkiUse::Grant : PkiUse::Withdraw))
    {
        if (const auto certificate = DecodeDer<d2i_X509, X509_free>(object.der))
            listed_.push_back({status, KeyBits(X509_get_X509_PUBKEY(certificate.get())), Sha1(object.der)});
        else if (const auto key = DecodeDer<d2i_X509_PUBKEY, X509_PUBKEY_free>(object.der))
            listed_.push_back({status, KeyBits(key.get()), {}});
    }
}

vyr::result_t CertificateChecker::GetCertificateStatus(const CertificateCheckInfo* info,
                                                       CustomCertificateStatus* status)
{
    *status = {};
    const bool bareKey = info->certificateThumbprint.empty();
    for (const Listed& listed : listed_)
    {
        // The key must match in every case, so that a collision of SHA-1 gains nothing.
        if (info->certificatePublicKey != listed.publicKey)
            continue;
        // Distrust goes by the key alone: a certificate stays valid in other encodings, each with its own thumbprint.
        const bool distrusted = listed.status == Status::Untrusted;
        const bool matches = bareKey || distrusted || info->certificateThumbprint == listed.thumbprint;

        // The verifier disregards a verdict on a certificate whose source is its key, so none is reported as such.
        if (matches && (distrusted || status->result == Status::Unknown))
            *status = {.result = listed.status,
                       .verdictSource = bareKey ? VerdictSource::PublicKey : VerdictSource::Thumbprint};
    }
    return vyr::sOK;
}

vyr::result_t CertificateChecker::FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::ByteRange>* parents)
try
{
    parents->clear();
    const Name issuer = ReadIssuer(child);
    for (const Root& root : roots_)
    {
        if (issuer && X509_NAME_cmp(issuer.get(), X509_get_subject_name(root.certificate.get())) == 0)
            parents->push_back(root.der);
    }
    return vyr::sOK;
}
VYR_CATCH_ALL(vyr::TracerHolder())

} // namespace host
