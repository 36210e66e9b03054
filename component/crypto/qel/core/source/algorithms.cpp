/*
 * Translates GOST object identifiers into the library's enumerators and checks signatures with the
 * public key of a certificate. Both signature checks take the same path: ReadGostKey extracts
 * curve, digest and public point, IsSupported refuses what the lookups did not recognise, and
 * QelVerifySignatureValue receives the result. They differ in the digest:
 * QelVerifyCertificateSignature computes it here, while QelVerifySignature is given one. Nothing
 * is kept between calls.
 */
#include "algorithms.h"

#include <crypto/asn1/der/asnd/gost_key.h>
#include <crypto/asn1/der/oids.h>

#include "entry.h"
#include "gost_hasher.h"

#include <utility>

namespace crypto::qel {
namespace {

using namespace asn1::der;

constexpr std::pair<ByteSpan, QelGostParameterSet> kParameterSets[] = {
    {key_parameters::Gost2001_256_CryptoPro_ParamSetA(), QelGostParameterSet::CryptoProA},
    {key_parameters::Gost2001_256_CryptoPro_ParamSetB(), QelGostParameterSet::CryptoProB},
    {key_parameters::Gost2001_256_CryptoPro_ParamSetC(), QelGostParameterSet::CryptoProC},
    {key_parameters::Gost2012_256_Tc26_ParamSetA(), QelGostParameterSet::Tc26_256A},
    {key_parameters::Gost2012_512_Tc26_ParamSetA(), QelGostParameterSet::Tc26_512A},
    {key_parameters::Gost2012_512_Tc26_ParamSetB(), QelGostParameterSet::Tc26_512B},
    {key_parameters::Gost2012_512_Tc26_ParamSetC(), QelGostParameterSet::Tc26_512C},
};

// The defaults are the unsupported values, so a key that was never filled in fails IsSupported.
struct GostKey
{
    QelGostParameterSet parameterSet = QelGostParameterSet::Unknown;
    QelHashAlgorithm digest = qelHashAlgorithmInvalid;
    ByteSpan point;
};

// Fails only when the encoding cannot be read. An unknown curve or digest still gives qelOk and
// leaves an enumerator that IsSupported refuses, so callers must ask it before using the key.
QelResult ReadGostKey(const AsndCertificate& certificate, GostKey& key)
{
    ByteSpan paramSet;
    ByteSpan digestParamSet;
    if (AsndParseGostKeyParameters(certificate.subjectPublicKeyAlgorithm.parameters, paramSet, digestParamSet) !=
            AsndResult::Ok ||
        AsndParseGostPublicKey(certificate.subjectPublicKey, key.point) != AsndResult::Ok)
        return qelErrInvalidFormat;
    key.parameterSet = QelCurveFromParameterSet(paramSet);
    // A key may leave out its digest identifier; the default for its curve then takes the place.
    key.digest = QelDigestAlgorithmFromOid(digestParamSet.empty() ? AsndDefaultGostDigest(paramSet) : digestParamSet);
    return qelOk;
}

bool IsSupported(const GostKey& key)
{
    return key.parameterSet != QelGostParameterSet::Unknown && key.digest != qelHashAlgorithmInvalid;
}

/// Signers name either the signature algorithm or the algorithm of their key.
QelHashAlgorithm DigestOfSignatureAlgorithm(ByteSpan oid)
{
    if (oid == signature_algorithms::Gost2012_256() || oid == encryption_algorithms::Gost2012_256())
        return qelGost3411_2012_256;
    if (oid == signature_algorithms::Gost2012_512() || oid == encryption_algorithms::Gost2012_512())
        return qelGost3411_2012_512;
    return qelHashAlgorithmInvalid;
}

} // namespace

QelHashAlgorithm QelDigestAlgorithmFromOid(ByteSpan oid)
{
    if (oid == digest_algorithms::Gost2012_256())
        return qelGost3411_2012_256;
    return oid == digest_algorithms::Gost2012_512() ? qelGost3411_2012_512 : qelHashAlgorithmInvalid;
}

QelGostParameterSet QelCurveFromParameterSet(ByteSpan oid)
{
    for (const auto& [known, parameterSet] : kParameterSets)
    {
        if (oid == known)
            return parameterSet;
    }
    return QelGostParameterSet::Unknown;
}

bool QelCheckAlgorithmPair(const AsndAlgorithmIdentifier& digest, const AsndAlgorithmIdentifier& signature)
{
    const QelHashAlgorithm algorithm = QelDigestAlgorithmFromOid(digest.algorithm);
    // Two unknown identifiers both map to qelHashAlgorithmInvalid and would compare equal, hence
    // the first test. A 256-bit digest with a 512-bit signature algorithm fails the second.
    return algorithm != qelHashAlgorithmInvalid && algorithm == DigestOfSignatureAlgorithm(signature.algorithm) &&
           digest.parameters.empty() && signature.parameters.empty();
}

QelResult QelVerifyCertificateSignature(const AsndCertificate& issuer, const AsndCertificate& subject)
{
    GostKey key;
    QEL_TRY(ReadGostKey(issuer, key));
    if (!IsSupported(key))
        return qelErrInvalidFormat;
    // A signature is a whole number of bytes, so a bit string with unused bits cannot be one.
    if (subject.signatureValue.empty() || subject.signatureUnusedBits != 0)
        return qelErrInvalidSignature;
    return QelVerifySignatureValue(key.parameterSet, subject.signatureValue,
                                   QelHashBytes(key.digest, {subject.tbsCertificate}), key.point);
}

QelResult QelVerifySignature(const QelSignerInfo& signerInfo, ByteSpan digest, const AsndCertificate& signer)
{
    GostKey key;
    QEL_TRY(ReadGostKey(signer, key));
    // An unknown digest in `signerInfo` maps to qelHashAlgorithmInvalid, which IsSupported has
    // already ruled out for the key, so the two cannot match by both being unknown.
    if (!IsSupported(key) || key.digest != QelDigestAlgorithmFromOid(signerInfo.digestAlgorithm.algorithm))
        return qelErrInvalidSignature;
    return QelVerifySignatureValue(key.parameterSet, signerInfo.signature, digest, key.point);
}

} // namespace crypto::qel
