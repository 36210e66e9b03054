/*
 * Takes the signers of a scheme one after another: cuts each into fields, holds the unsigned
 * fields against the signed ones, checks the attributes, and verifies the chosen signature last.
 * ParseSigner must run first, because it fills the Signer that the other steps read. A signer's
 * digests and covered ranges reach the caller only once its signature is trusted. The first signer
 * that does not succeed ends the scheme, and `data` keeps the verdict. A length that does not fit
 * throws through all of these methods up to Signature2PlusVerifier::VerifySigners.
 */
#include "format_processors/apk/schema_verifier.h"

#include "format_processors/apk/proof_of_rotation.h"
#include "internal_factory.h"
#include "signatures/authenticode/signature_processor.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode::apk {

using enum ZipVerifyStatus;
using vyr::text::format_hex;

// The fields of one signer as views into the scheme's bytes, which must outlive it.
struct SchemaVerifier::Signer
{
    vyr::ByteRange signedData;
    vyr::ByteRange publicKey;

    /// Of all the signatures, known or not. Only the most preferred one is verified.
    std::multiset<SignatureAlgorithmId> signatureAlgorithmIds;
    // Set together with `signature`, and null until a known algorithm is found.
    // VerifyBestSignature dereferences it unchecked, relying on ParseSignatures to refuse a signer
    // that has none.
    const SignatureAlgorithmInfo* algorithm = nullptr;
    vyr::ByteRange signature;

    // The fields of the signed data.
    vyr::ByteRange contentDigests;
    vyr::ByteRange certificates;
    // The first of `certificates`, whose key must be the signer's; stays empty when the list is
    // empty.
    vyr::ByteRange leafCertificate;
    vyr::ByteRange attributes;
};

ZipResult SchemaVerifier::VerifySchema(BlockReader value, SignatureVerificationData& data,
                                       VerifiedSigners& verified) const
{
    BlockReader signers = value.ReadLengthPrefixed("signers");
    // Without this the loop below would not run at all, and a scheme that nobody signed would
    // succeed.
    if (signers.IsEmpty())
    {
        data.SetResultByCode(ProviderResult::UnsupportedAlgorithm);
        VYR_RETURN_RESULT(tracer_, Untrusted, "sequence of signers is empty");
    }

    // Kept from before the loop, since `data` takes over signers' results on the way and each
    // signer has to start from the same flags.
    const auto parseFlags = data.signatureDetails.flags;
    while (!signers.IsEmpty())
    {
        CandidateVerification signer(data);
        signer.data.signatureDetails.flags = parseFlags;
        const ZipResult result = VerifySigner(signers.ReadLengthPrefixed("signer"), signer.data, verified);
        // No verdict was reached, so the error goes up before `data` takes anything from this
        // signer.
        if (!result.has_value())
            VYR_RETURN_RESULT(tracer_, result);

        // The checks ahead of VerifyBestSignature return Untrusted without setting a result code;
        // this gives such a signer a verdict to pass on.
        if (result == Untrusted && signer.data.Flags().Empty())
            signer.data.SetResultByCode(ProviderResult::Untrusted);
        // The first signer fills the empty `data`; a later one replaces it only when it is
        // untrusted or its verdict is lower. Of three trusted signers whose second has the lowest
        // verdict, the second one's result stays.
        if (data.Flags().Empty() || !signer.data.IsTrusted() || signer.data.IsVerdictLowerThan(data))
        {
            data.TakeResultFrom(signer.data);
            if (data.IsCertificateValidationSuppressed())
            {
                VYR_TRACE_INFO(tracer_, "Embedded signature in 'certificate verification suppressed' mode");
                // `data` already holds this signer's result, but Untrusted makes the caller stop
                // before it compares the content digests.
                return Untrusted;
            }
        }
        ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, result);
    }
    return Succeeded;
}

ZipResult SchemaVerifier::VerifySigner(BlockReader record, SignatureVerificationData& data,
                                       VerifiedSigners& verified) const
{
    Signer signer;
    // Read before the signature is verified, hence kept apart: a signer that fails adds nothing to
    // `verified`.
    SignedContentDigests ownDigests;
    ZIP_PASS_UNLESS_SUCCEEDED(ParseSigner(record, signer));
    ZIP_PASS_UNLESS_SUCCEEDED(CheckPublicKey(signer));
    ZIP_PASS_UNLESS_SUCCEEDED(ParseContentDigests(signer, ownDigests));
    for (BlockReader attributes(signer.attributes); !attributes.IsEmpty();)
    {
        const BlockReader attribute = attributes.ReadLengthPrefixed("attribute from additional attributes");
        ZIP_PASS_UNLESS_SUCCEEDED(CheckAttribute(attribute, signer));
    }
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, VerifyBestSignature(signer, data));

    verified.digests.append(ownDigests);
    // These have to be views into the scheme's value, because FindSigningBlockRoom turns their
    // addresses into file offsets: a part 12 bytes into a value at offset 4096 is recorded at
    // 4108.
    verified.coveredParts.append({signer.signedData, signer.publicKey, signer.signature});
    return Succeeded;
}

ZipResult SchemaVerifier::ParseSigner(BlockReader record, Signer& signer) const
{
    // Schemes v3 and v3.1 store the SDK range twice, once beside the signed data and once inside
    // it, so both the record and the signed data have two more fields to read.
    const bool hasSdkRange = schema_ == SchemaId::V3 || schema_ == SchemaId::V31;
    std::uint32_t minSdk = 0;
    std::uint32_t maxSdk = 0;

    BlockReader signedData = record.ReadLengthPrefixed("signed data from signer");
    // The whole signed data, taken before the reads below move the cursor; this is what the
    // signature covers.
    signer.signedData = signedData.AsRange();
    if (hasSdkRange)
    {
        minSdk = record.Read("signer minimum SDK");
        maxSdk = record.Read("signer maximum SDK");
        VYR_TRACE_INFO(tracer_, "SDK range: " << minSdk << " - " << maxSdk);
    }
    const BlockReader signatures = record.ReadLengthPrefixed("signatures from signed data");
    signer.publicKey = record.ReadLengthPrefixed<vyr::ByteRange>("public key");
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, ParseSignatures(signatures, signer));

    signer.contentDigests = signedData.ReadLengthPrefixed<vyr::ByteRange>("content digests from signed data");
    signer.certificates = signedData.ReadLengthPrefixed<vyr::ByteRange>("certificates from signed data");
    if (hasSdkRange)
    {
        // The copy in the record is not signed, so it must equal the signed one. A record with 28
        // - 33 over signed data with 28 - 32 passes here and is refused at the maximum.
        if (const std::uint32_t sdk = signedData.Read("signed data minimum SDK"); sdk != minSdk)
            VYR_RETURN_RESULT(tracer_, Untrusted,
                              "Signed data has different minimum SDK version compared with value in signer: "
                                  << sdk << " vs " << minSdk);
        if (const std::uint32_t sdk = signedData.Read("signed data maximum SDK"); sdk != maxSdk)
            VYR_RETURN_RESULT(tracer_, Untrusted,
                              "Signed data has different maximum SDK version compared with value in signer: "
                                  << sdk << " vs " << maxSdk);
    }
    signer.attributes = signedData.ReadLengthPrefixed<vyr::ByteRange>("additional attributes");

    if (BlockReader certificates(signer.certificates); !certificates.IsEmpty())
        signer.leafCertificate = certificates.ReadLengthPrefixed<vyr::ByteRange>("leaf certificate body");
    return Succeeded;
}

ZipResult SchemaVerifier::ParseSignatures(BlockReader signatures, Signer& signer) const
{
    while (!signatures.IsEmpty())
    {
        BlockReader record = signatures.ReadLengthPrefixed("signature record");
        const auto id = record.Read<SignatureAlgorithmId>("signature algorithm identifier");
        const auto signature = record.ReadLengthPrefixed<vyr::ByteRange>("signature data");
        // Unknown identifiers are stored as well, because ParseContentDigests compares the
        // complete lists.
        signer.signatureAlgorithmIds.insert(id);

        const SignatureAlgorithmInfo* algorithm = FindSignatureAlgorithm(id);
        if (!algorithm)
        {
            VYR_TRACE_INFO(tracer_, "Unknown signature algorithm: " << format_hex(id));
        }
        else if (!signer.algorithm || IsPreferredOver(*algorithm, *signer.algorithm))
        {
            // Replaced as a pair, so that the algorithm is the one that belongs to the signature.
            signer.algorithm = algorithm;
            signer.signature = signature;
        }
    }

    // Also true when the preferred known algorithm came with a signature of zero length. Past this
    // point `signer.algorithm` is not null.
    if (signer.signature.empty())
    {
        VYR_TRACE_INFO(tracer_, "Known signature algorithm was not found");
        return Untrusted;
    }
    VYR_TRACE_INFO(tracer_, "signature algorithm is " << format_hex(signer.algorithm->algorithmId));
    return Succeeded;
}

ZipResult SchemaVerifier::CheckPublicKey(const Signer& signer) const
{
    vyr::Bytes keyInfo;
    if (!ExtractSubjectPublicKeyInfo(signer.leafCertificate, keyInfo))
        VYR_RETURN_RESULT(tracer_, Untrusted, "Cannot extract SubjectPublicKeyInfo from signer's leaf certificate");
    // The public key lies outside the signed data, while the leaf certificate lies inside, so
    // equality ties the key to what was signed. The comparison is by bytes, against the encoding
    // that ExtractSubjectPublicKeyInfo builds.
    if (signer.publicKey != vyr::ByteRange(keyInfo))
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "SubjectPublicKeyInfo of signer's leaf certificate differs from signer's public key");
    return Succeeded;
}

ZipResult SchemaVerifier::ParseContentDigests(const Signer& signer, SignedContentDigests& digests) const
{
    // A multiset ignores order but counts repeats: digests for A and B against a signature for A
    // alone differ, and so do one A and two.
    std::multiset<SignatureAlgorithmId> ids;
    for (BlockReader records(signer.contentDigests); !records.IsEmpty();)
    {
        BlockReader record = records.ReadLengthPrefixed("content digest");
        const auto id = record.Read<SignatureAlgorithmId>("signature algorithm identifier from content digest");
        VYR_TRACE_DEBUG(tracer_, "content hash for signature algorithm " << format_hex(id) << " was found");
        const auto digest = record.ReadLengthPrefixed<vyr::ByteRange>("digest");

        ids.insert(id);
        // An unknown identifier counts in the comparison but gives no digest, as its kind is not
        // known. Entries of the same kind may repeat; VerifyContent merges equal ones and refuses
        // different ones.
        if (const SignatureAlgorithmInfo* algorithm = FindSignatureAlgorithm(id))
            digests.push_back({algorithm->contentDigestKind, digest});
    }

    // The digests are signed and the list of signatures is not: this shows when a stronger signature was removed.
    if (ids != signer.signatureAlgorithmIds)
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "Lists of signature algorithm IDs in digests and signatures are different");
    return Succeeded;
}

ZipResult SchemaVerifier::CheckAttribute(BlockReader attribute, const Signer& signer) const
{
    // Moves the cursor past the identifier, so the handlers below see only the attribute's value.
    const auto id = attribute.Read<AttributeId>("attribute identifier");
    switch (id)
    {
    case AttributeId::ProofOfRotation:
        return CheckProofOfRotation(attribute, signer);
    case AttributeId::RotationMinSdkVersion:
        return CheckRotationMinSdkVersion(attribute);
    case AttributeId::StrippingProtection:
        return CheckStrippingProtection(attribute);
    }
    VYR_TRACE_DEBUG(tracer_,
                    "Unknown attribute found: id=" << format_hex(id) << ", size=" << attribute.AsRange().size());
    // An identifier without a handler does not count against the signer.
    return Succeeded;
}

ZipResult SchemaVerifier::CheckProofOfRotation(BlockReader value, const Signer& signer) const
{
    VYR_TRACE_DEBUG(tracer_, "ProofOfRotation attribute found, size=" << value.AsRange().size());
    ProofOfRotationLevels levels;
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, ParseProofOfRotationAttribute(tracer_, value, levels));
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, VerifyProofOfRotationAttribute(tracer_, levels));
    // A chain can be valid in itself and still end at another key; this binds it to the signer
    // that carries it. An empty list passes.
    if (!levels.empty() && levels.back().certificate != signer.leafCertificate)
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "ProofOfRotation attribute: the last certificate in the list is not signer");
    return Succeeded;
}

ZipResult SchemaVerifier::CheckRotationMinSdkVersion(BlockReader value) const
{
    std::uint32_t sdk = 0;
    ZIP_PASS_UNLESS_SUCCEEDED(ReadNumberAttribute("RotationMinSdkVersion", value, sdk));
    // In a v3 scheme the attribute implies a v3.1 scheme in the same signing block, so v3 alone is
    // refused and v3 beside v3.1 passes. The SDK number itself is only traced.
    if (schema_ != SchemaId::V3)
        VYR_TRACE_WARNING(tracer_, "RotationMinSdkVersion attribute with value=" << sdk << " found in schema "
                                                                                 << format_hex(schema_)
                                                                                 << "; the attribute is ignored");
    else if (!locations_.contains(SchemaId::V31))
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "RotationMinSdkVersion attribute with value="
                              << sdk << " found in v3 schema, but v3.1 schema is absent, looks like it was stripped");
    return Succeeded;
}

ZipResult SchemaVerifier::CheckStrippingProtection(BlockReader value) const
{
    std::uint32_t version = 0;
    ZIP_PASS_UNLESS_SUCCEEDED(ReadNumberAttribute("StrippingProtection", value, version));
    // Translates the scheme version in the attribute to the block identifier by which `locations_`
    // is keyed. A version that the table lists must have its block in the file; one that it does
    // not list is only traced.
    const auto* scheme = std::find_if(std::begin(kSchemaIdsByVersion), std::end(kSchemaIdsByVersion),
                                      [&](const SchemeBlockId& row) { return row.schemeVersion == version; });
    if (scheme == std::end(kSchemaIdsByVersion))
        VYR_TRACE_WARNING(tracer_, "Unsupported version " << version << " found in StrippingProtection attribute");
    else if (!locations_.contains(scheme->blockId))
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "Found StrippingProtection attribute with version "
                              << version << ", which was not discovered in APK Signing Block.");
    return Succeeded;
}

ZipResult SchemaVerifier::ReadNumberAttribute(std::string_view name, BlockReader value, std::uint32_t& number) const
{
    const std::size_t size = value.AsRange().size();
    VYR_TRACE_DEBUG(tracer_, name << " attribute found, size=" << size);
    // The size must match exactly: an attribute of 8 bytes leaves 4 after its identifier and
    // passes, while one of 9 is refused here instead of having its last byte ignored.
    if (size != sizeof(number))
        VYR_RETURN_RESULT(tracer_, Untrusted, "Unexpected size of " << name << " attribute: " << size);
    number = value.Read(name);
    return Succeeded;
}

ZipResult SchemaVerifier::VerifyBestSignature(const Signer& signer, SignatureVerificationData& data) const
{
    SignatureDetails& details = data.signatureDetails;
    // Keeps the order of the file, so the leaf certificate comes first.
    for (BlockReader certificates(signer.certificates); !certificates.IsEmpty();)
        details.certificates.push_back(certificates.ReadLengthPrefixed<vyr::ByteRange>("certificate body"));
    // The signature processor works on the fields of `data`, so the signed bytes, the digest
    // algorithm and the signature must all be in place before it is called.
    details.content = vyr::Bytes(signer.signedData);
    details.digestAlgorithm = signer.algorithm->digestAlgorithm;
    details.signerSignature = {signer.algorithm->keyAlgorithm, {}, signer.signature};

    const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(locator_, tracer_);
    VYR_RETURN_IF_FAILED(tracer_,
                         processor->VerifyParsedSignature(0, ISignatureProcessor::kNoTimestampCertificate, data));
    // A call that did not fail only means that the check ran to its end; whether the signer is
    // trusted stands in `data`.
    return data.IsTrusted() ? Succeeded : Untrusted;
}

} // namespace filesystem_services::authenticode::apk
