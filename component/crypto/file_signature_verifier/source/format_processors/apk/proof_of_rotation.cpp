/*
 * Cuts the list of rotated keys into levels and checks that the key of each level signed the one
 * after it. Parsing comes first and yields views only, so the attribute's bytes must outlive the
 * levels. The signature walk then takes the levels in neighbouring pairs, with the key from one
 * certificate and the signature from the next level. Nothing here ties the last level to the
 * signer; CheckProofOfRotation does that. The key extraction also serves the comparison of a
 * signer's public key with its leaf certificate.
 */
#include "format_processors/apk/proof_of_rotation.h"

#include "internal_factory.h"

#include <crypto/asn1/der/certificate.h>
#include <crypto/asn1/der/encoders.h>
#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/structure_readers.h>
#include <vyr/framework.h>

namespace filesystem_services::authenticode::apk {
namespace {

namespace der = crypto::asn1::der;
namespace provider = crypto::crypto_provider;
using enum ZipVerifyStatus;

constexpr std::uint32_t kProofOfRotationVersion = 1;

// Receives the key's fields while ParseTbsCertificate walks the certificate, and encodes them into
// a buffer of its own.
struct SubjectPublicKeyInfoCollector final : der::TbsCertificateVisitorBase
{
    bool OnSubjectPublicKeyInfo(vyr::ByteRange key, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                                std::uint8_t unusedBits) override
    {
        return der::EncodeSubjectPublicKeyInfo(algorithm, parameters, key, keyInfo, unusedBits);
    }

    vyr::Bytes keyInfo;
};

/// `announced` comes in as the algorithm that the level before named for this one, and leaves as this one's choice.
ZipResult ParseLevel(vyr::ITracer* tracer, BlockReader record, std::size_t number, SignatureAlgorithmId& announced,
                     ProofOfRotationLevel& level)
{
    BlockReader signedData = record.ReadLengthPrefixed("signed data from proof of rotation");
    // Taken before the fields are read, because each read moves the cursor and the signature
    // covers the signed data from its first byte.
    level.signedData = signedData.AsRange();
    level.certificate = signedData.ReadLengthPrefixed<vyr::ByteRange>("certificate from proof of rotation");
    level.signatureAlgorithm =
        signedData.Read<SignatureAlgorithmId>("signature algorithm identifier from proof of rotation");
    // The algorithm is named twice: by the level before, outside its signed data, and by this
    // level inside its own. If level 0 announces X, level 1 must name X. Level 0 has no
    // predecessor and is compared with None, the starting value.
    if (level.signatureAlgorithm != announced)
        VYR_RETURN_RESULT(tracer, Untrusted,
                          "Proof-of-rotation: different signature algorithm IDs between subsequent levels on level #"
                              << number);
    // A level that announces None and a next level that names None agree, so the comparison above
    // lets them through; only level 0 may go without an algorithm.
    if (level.signatureAlgorithm == SignatureAlgorithmId::None && number != 0)
        VYR_RETURN_RESULT(tracer, Untrusted, "Proof-of-rotation: zero signature algorithm IDs on level #" << number);
    if (!signedData.IsEmpty())
        VYR_RETURN_RESULT(tracer, Untrusted, "Proof-of-rotation: extra data in signed data on level #" << number);

    level.flags = record.Read("flags from proof of rotation");
    // Overwritten only now, after the comparison with the value from the level before; it is what
    // the next call compares with.
    announced = record.Read<SignatureAlgorithmId>("previous signature algorithm identifier from proof of rotation");
    level.signature = record.ReadLengthPrefixed<vyr::ByteRange>("signature from proof of rotation");
    if (!record.IsEmpty())
        VYR_RETURN_RESULT(tracer, Untrusted, "Proof-of-rotation: extra data on level #" << number);
    return Succeeded;
}

ZipResult VerifyLevelSignature(vyr::ITracer* tracer, const provider::PublicKeyInfo& key,
                               const ProofOfRotationLevel& level, std::size_t number)
{
    // ParseLevel compares the identifiers but does not look them up, so an unknown one first shows
    // here.
    const SignatureAlgorithmInfo* algorithm = FindSignatureAlgorithm(level.signatureAlgorithm);
    if (!algorithm)
        VYR_RETURN_RESULT(tracer, Untrusted,
                          "Unsupported signature algorithm " << vyr::text::format_hex(level.signatureAlgorithm)
                                                             << " on level " << number);
    const auto hashId = provider::FindAlgorithmIdByOid(algorithm->digestAlgorithm);
    if (hashId == crypto::hash::HashClassId::None)
        VYR_RETURN_RESULT(tracer, Untrusted,
                          "Unsupported digest algorithm " << der::OidToString(algorithm->digestAlgorithm));

    auto* const factory = crypto::fsv::GetInternalFactory();
    vyr::intrusive_ptr<provider::IProviderHashCalculator> calculator;
    crypto::HashValue hash;
    VYR_RETURN_IF_FAILED(tracer, factory->CreateHashCalculator(hashId, calculator), "Cannot create hash calculator");
    // The hash runs over the signed data without its length prefix, and the signature is then
    // checked against that hash with the key of the level before.
    VYR_RETURN_IF_FAILED(tracer, calculator->UpdateRange(level.signedData));
    VYR_RETURN_IF_FAILED(tracer, calculator->Finalize(&hash));

    vyr::intrusive_ptr<provider::IDigestVerifier> verifier;
    VYR_RETURN_IF_FAILED(tracer, factory->GetDigestVerifier(tracer, verifier));
    const vyr::result_t result = verifier->VerifyDigestUsingPublicKey(
        key, {algorithm->keyAlgorithm, {}, level.signature}, {algorithm->digestAlgorithm, hash.digest});
    // Only sOK passes. An error code and a success code other than sOK both end as Untrusted, and
    // differ just in what is traced.
    if (result == vyr::sOK)
        return Succeeded;

    if (vyr::FAILED(result))
        VYR_TRACE_ERROR(tracer, "failed to verify digest: " << vyr::FormatResult(result) << " on level " << number
                                                            << ", consider signature as invalid");
    else
        VYR_TRACE_WARNING(tracer, "invalid signature on level " << number);
    return Untrusted;
}

} // namespace

ZipResult ParseProofOfRotationAttribute(vyr::ITracer* tracer, BlockReader attribute, ProofOfRotationLevels& levels)
{
    if (const std::uint32_t version = attribute.Read("version of proof of rotation");
        version != kProofOfRotationVersion)
    {
        VYR_TRACE_WARNING(tracer,
                          "Proof-of-rotation: attribute with unsupported version number " << version << " ignored");
        // `levels` stays as the caller passed it. CheckProofOfRotation passes an empty list, so
        // its later checks have nothing to compare.
        return Succeeded;
    }

    // Filled apart from `levels`, so that a bad record halfway leaves the caller's list unchanged.
    // Its size doubles as the number of the level being parsed, counted from 0.
    ProofOfRotationLevels parsed;
    for (auto announced = SignatureAlgorithmId::None; !attribute.IsEmpty();)
    {
        ProofOfRotationLevel level;
        const BlockReader record = attribute.ReadLengthPrefixed("record of proof of rotation");
        ZIP_PASS_UNLESS_SUCCEEDED(ParseLevel(tracer, record, parsed.size(), announced, level));
        parsed.push_back(level);
    }
    levels = std::move(parsed);
    return Succeeded;
}

ZipResult VerifyProofOfRotationAttribute(vyr::ITracer* tracer, const ProofOfRotationLevels& levels)
{
    // With three levels, key 0 checks level 1 and key 1 checks level 2. The signature of level 0
    // has no key before it and is not checked. Adding 1 on the left, rather than subtracting from
    // size(), keeps an empty list from wrapping around.
    for (std::size_t signer = 0; signer + 1 < levels.size(); ++signer)
    {
        vyr::Bytes keyInfo;
        if (!ExtractSubjectPublicKeyInfo(levels[signer].certificate, keyInfo))
            VYR_RETURN_RESULT(tracer, Untrusted, "Cannot extract SubjectPublicKeyInfo from certificate #" << signer);

        der::AlgorithmIdentifierView algorithm;
        // A view and not a copy, so `keyInfo` has to live until VerifyLevelSignature returns.
        vyr::ByteRange key;
        if (!der::ParseSubjectPublicKeyInfo(keyInfo, algorithm, key))
            VYR_RETURN_RESULT(tracer, Untrusted, "Cannot parse SubjectPublicKeyInfo from certificate #" << signer);

        ZIP_PASS_UNLESS_SUCCEEDED(VerifyLevelSignature(tracer, {algorithm.algorithm, algorithm.parameters, key},
                                                       levels[signer + 1], signer + 1));
    }
    return Succeeded;
}

bool ExtractSubjectPublicKeyInfo(vyr::ByteRange certificate, vyr::Bytes& keyInfo)
{
    vyr::ByteRange tbs;
    vyr::ByteRange algorithm;
    vyr::ByteRange parameters;
    vyr::ByteRange signature;
    SubjectPublicKeyInfoCollector collector;
    if (!der::SplitCertificate(certificate, tbs, algorithm, parameters, signature) ||
        !der::ParseTbsCertificate(tbs, collector))
        return false;

    // Reached only when the whole certificate was parsed; on failure the caller's buffer is left
    // as it was.
    keyInfo = std::move(collector.keyInfo);
    return true;
}

} // namespace filesystem_services::authenticode::apk
