// The identifiers of APK Signature Scheme v2, v3 and v3.1, and which of them is preferred.
#pragma once

#include <crypto/asn1/der/oids.h>
#include <vyr/format.h>

namespace filesystem_services::authenticode::apk {

inline constexpr std::string_view kApkSigningBlockMagic = "APK Sig Block 42";

/// The id of a pair in the APK Signing Block.
enum class SchemaId : std::uint32_t
{
    V2 = 0x7109871A,
    V3 = 0xF05368C0,
    V31 = 0x1B93AD61,
};

inline constexpr SchemaId kSchemaPreference[] = {SchemaId::V31, SchemaId::V3, SchemaId::V2};

struct SchemeBlockId
{
    std::uint32_t schemeVersion;
    SchemaId blockId;
};

inline constexpr SchemeBlockId kSchemaIdsByVersion[] = {{2, SchemaId::V2}, {3, SchemaId::V3}, {31, SchemaId::V31}};

enum class AttributeId : std::uint32_t
{
    ProofOfRotation = 0x3BA06F8C,
    RotationMinSdkVersion = 0x559F8B02,
    StrippingProtection = 0xBEEFF00D,
};

enum class ContentDigestKind : std::uint32_t
{
    ChunkedSha256 = 1,
    ChunkedSha512 = 2,
    VerityChunkedSha256 = 3,
};

enum class SignatureAlgorithmId : std::uint32_t
{
    None = 0,
    RsaPssSha256 = 0x101,
    RsaPssSha512 = 0x102,
    RsaPkcs1Sha256 = 0x103,
    RsaPkcs1Sha512 = 0x104,
    EcdsaSha256 = 0x201,
    EcdsaSha512 = 0x202,
    DsaSha256 = 0x301,
    VerityRsaPkcs1Sha256 = 0x421,
    VerityEcdsaSha256 = 0x423,
    VerityDsaSha256 = 0x425,
};

struct SignatureAlgorithmInfo
{
    SignatureAlgorithmId algorithmId;
    vyr::ByteRange keyAlgorithm;
    vyr::ByteRange digestAlgorithm;
    ContentDigestKind contentDigestKind;
};

/// Null for an unknown id.
const SignatureAlgorithmInfo* FindSignatureAlgorithm(SignatureAlgorithmId id) noexcept;
/// Of two rows that FindSignatureAlgorithm gave.
bool IsPreferredOver(const SignatureAlgorithmInfo& candidate, const SignatureAlgorithmInfo& other) noexcept;

} // namespace filesystem_services::authenticode::apk
