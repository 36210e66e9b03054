/*
 * Decides whether a public key fits a signature's algorithm, and under which algorithm and
 * parameters the key is then to be read. RSASSA-PSS is handled first, by CheckPssKey, because its
 * parameters carry meaning; the other algorithms are looked up in kFamilies and must come without
 * parameters. A key of the wrong type gives BadDigest, an algorithm in no family gives
 * UnsupportedAlgorithm, and keyAlgorithm is written only on success.
 */
#include "openssl/key_matching.h"

#include "asn1_null.h"
#include "openssl/rsa_pss_parameters.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::openssl {
namespace {

namespace keys = asn1::der::encryption_algorithms;
namespace signatures = asn1::der::signature_algorithms;
using asn1::der::OidToString;

/// Signature algorithms that take no parameters and need one kind of key. The key's own OID may stand for any of them.
struct SignatureFamily
{
    const char* name;
    vyr::ByteRange keyAlgorithm;
    vyr::range_t<const vyr::ByteRange> signatureAlgorithms;

    bool Includes(vyr::ByteRange algorithm) const
    {
        return algorithm == keyAlgorithm || std::find(signatureAlgorithms.begin(), signatureAlgorithms.end(),
                                                      algorithm) != signatureAlgorithms.end();
    }
};

// Being listed settles only the kind of key. Whether the digest is accepted is up to
// GetMessageDigest, which has no entry for MD2 or MD4.
constexpr vyr::ByteRange kRsaPkcsAlgorithms[] = {
    signatures::Md2WithRsa(),     signatures::Md4WithRsa(),    signatures::Md5WithRsa(),    signatures::Sha1WithRsa(),
    signatures::Sha224WithRsa(),  signatures::Sha256WithRsa(), signatures::Sha384WithRsa(), signatures::Sha512WithRsa(),
    signatures::Sha1WithRsaOiw(), signatures::Md5WithRsaOiw(),
};
constexpr vyr::ByteRange kDsaAlgorithms[] = {
    signatures::DsaWithSha1(),
    signatures::DsaWithSha224(),
    signatures::DsaWithSha256(),
};
constexpr vyr::ByteRange kEcdsaAlgorithms[] = {
    signatures::EcdsaWithSha1(),   signatures::EcdsaWithSha224(), signatures::EcdsaWithSha256(),
    signatures::EcdsaWithSha384(), signatures::EcdsaWithSha512(),
};

constexpr SignatureFamily kFamilies[] = {
    {"RSA-PKCS", keys::Rsa(), kRsaPkcsAlgorithms},
    {"DSA", keys::Dsa(), kDsaAlgorithms},
    {"ECDSA", keys::EcDsa(), kEcdsaAlgorithms},
};

// Missing parameters may be encoded as nothing or as an ASN.1 NULL, and both count as absent.
bool IsAbsent(vyr::ByteRange parameters)
{
    return parameters.empty() || IsAsn1Null(parameters);
}

vyr::result_t CheckKey(vyr::ITracer* tracer, const PublicKeyInfo& key, vyr::ByteRange required, const char* family)
{
    if (key.algorithm != required)
    {
        VYR_RETURN(tracer, ProviderResult::BadDigest,
                   "Public key type " << OidToString(key.algorithm) << " is not suitable for " << family
                                      << " signature");
    }
    // Only RSA keys are held to this: DSA and elliptic curve keys carry their domain parameters in
    // this field, so they pass through unchecked to the decoding.
    if (key.algorithm == keys::Rsa() && !IsAbsent(key.parameters))
        VYR_RETURN(tracer, ProviderResult::BadDigest, "Unsupported public key parameters for RSA-PKCS");
    return vyr::sOK;
}

vyr::result_t CheckPssKey(vyr::ITracer* tracer, const PublicKeyInfo& key, const SignatureInfo& signature)
{
    // A plain RSA key may make PSS signatures too, and then goes through the ordinary RSA check.
    if (key.algorithm != signatures::RsassaPss())
        return CheckKey(tracer, key, keys::Rsa(), "RSASSA-PSS");
    // A PSS key without parameters sets no limits, and identical bytes need no closer look; only
    // differing encodings go to the full comparison.
    if (!key.parameters.empty() && key.parameters != signature.parameters)
    {
        VYR_RETURN_IF_FAILED(tracer, CompareRsaSsaPssParameters(tracer, key.parameters, signature.parameters),
                             "RSASSA-PSS public key and signature parameters do not match");
    }
    return vyr::sOK;
}

} // namespace

vyr::result_t DoesPublicKeyInfoMatchSignatureInfo(vyr::ITracer* tracer, const PublicKeyInfo& key,
                                                  const SignatureInfo& signature,
                                                  asn1::der::AlgorithmIdentifierView& keyAlgorithm)
{
    if (signature.algorithm == signatures::RsassaPss())
    {
        VYR_PASS_IF_FAILED(CheckPssKey(tracer, key, signature));
        // The signature's algorithm and parameters are returned, not the key's, since a plain RSA
        // key has no PSS parameters to offer. This is a view, so the signature's data must outlive
        // its use.
        keyAlgorithm = {signature.algorithm, signature.parameters};
        return vyr::sOK;
    }

    for (const SignatureFamily& family : kFamilies)
    {
        // The families share no algorithm, so the first one that includes it is the only one and
        // its checks are final.
        if (!family.Includes(signature.algorithm))
            continue;
        if (!IsAbsent(signature.parameters))
            VYR_RETURN(tracer, ProviderResult::BadDigest, "Unsupported signature parameters for " << family.name);
        VYR_PASS_IF_FAILED(CheckKey(tracer, key, family.keyAlgorithm, family.name));
        keyAlgorithm = {key.algorithm, key.parameters};
        return vyr::sOK;
    }
    VYR_RETURN(tracer, ProviderResult::UnsupportedAlgorithm,
               "Unsupported signature algorithm " << OidToString(signature.algorithm));
}

} // namespace crypto::crypto_provider::openssl
