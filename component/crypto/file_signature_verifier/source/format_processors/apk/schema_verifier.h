// Verifies the signers of one APK signature scheme and collects the content digests that they signed.
#pragma once

#include "format_processors/apk/block_reader.h"
#include "format_processors/apk/signing_block.h"
#include "signature_verification_data.h"

#include <vyr/service_locator.h>

namespace filesystem_services::authenticode::apk {

struct SignedContentDigest
{
    ContentDigestKind kind;
    vyr::ByteRange digest;

    auto operator<=>(const SignedContentDigest&) const = default;
};

using SignedContentDigests = vyr::vector_t<SignedContentDigest>;

/// What the verified signers of a scheme vouch for, as views into its value.
struct VerifiedSigners
{
    SignedContentDigests digests;
    /// The signed data of each signer, and the public key and signature that were verified over it. Nothing vouches
    /// for the rest of the value.
    vyr::vector_t<vyr::ByteRange> coveredParts;
};

/// Borrows all that it is given. A malformed field throws FormatException.
class SchemaVerifier
{
public:
    SchemaVerifier(vyr::IServiceLocator* locator, vyr::ITracer* tracer, SchemaId schema,
                   const SchemaLocations& locations)
        : locator_(locator), tracer_(tracer), schema_(schema), locations_(locations)
    {}

    /// Every signer must be trusted, and the weakest gives `data` its verdict. `signers` points into `value`.
    ZipResult VerifySchema(BlockReader value, SignatureVerificationData& data, VerifiedSigners& signers) const;

private:
    struct Signer;

    ZipResult VerifySigner(BlockReader record, SignatureVerificationData& data, VerifiedSigners& signers) const;
    ZipResult ParseSigner(BlockReader record, Signer& signer) const;
    ZipResult ParseSignatures(BlockReader signatures, Signer& signer) const;
    ZipResult ParseContentDigests(const Signer& signer, SignedContentDigests& digests) const;
    ZipResult CheckPublicKey(const Signer& signer) const;
    ZipResult CheckAttribute(BlockReader attribute, const Signer& signer) const;
    ZipResult CheckProofOfRotation(BlockReader value, const Signer& signer) const;
    ZipResult CheckRotationMinSdkVersion(BlockReader value) const;
    ZipResult CheckStrippingProtection(BlockReader value) const;
    ZipResult ReadNumberAttribute(std::string_view name, BlockReader value, std::uint32_t& number) const;
    ZipResult VerifyBestSignature(const Signer& signer, SignatureVerificationData& data) const;

    vyr::IServiceLocator* locator_;
    vyr::ITracer* tracer_;
    SchemaId schema_;
    const SchemaLocations& locations_;
};

} // namespace filesystem_services::authenticode::apk
