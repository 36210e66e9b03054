/*
 * Turns the public key blob of a strong name into a hash algorithm and a DER-encoded RSA key.
 * CrackSignatureKey drives the steps: it splits the blob into its header and key, puts the
 * platform's key in place of the neutral one if asked to, fills in default algorithms, checks the
 * key's own header and re-encodes its numbers. The checks come before the encoding, which relies
 * on the lengths they establish. Nothing here judges whether a key is trusted.
 */
#include "signatures/cli_strong_name/strong_name_details.h"

#include <crypto/asn1/der/element_writers.h>
#include <crypto/crypto_provider/canonical_public_key.h>
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/trace.h>

#include <algorithm>
#include <climits>

namespace filesystem_services::cli {
namespace {

namespace der = crypto::asn1::der;
using crypto::crypto_provider::ProviderResult;
using crypto::crypto_provider::PublicKeyType;
using crypto::hash::HashClassId;

constexpr std::uint8_t kNeutralPublicKey[] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};

/// The published key that stands behind the neutral one; its token is b03f5f7f11d50a3a.
constexpr std::uint8_t kDefaultMsPublicKey[] = {
    0x00, 0x24, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00, 0x94, 0x00, 0x00, 0x00, 0x06, 0x02, 0x00, 0x00, 0x00, 0x24,
    0x00, 0x00, 0x52, 0x53, 0x41, 0x31, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07, 0xD1, 0xFA, 0x57,
    0xC4, 0xAE, 0xD9, 0xF0, 0xA3, 0x2E, 0x84, 0xAA, 0x0F, 0xAE, 0xFD, 0x0D, 0xE9, 0xE8, 0xFD, 0x6A, 0xEC, 0x8F,
    0x87, 0xFB, 0x03, 0x76, 0x6C, 0x83, 0x4C, 0x99, 0x92, 0x1E, 0xB2, 0x3B, 0xE7, 0x9A, 0xD9, 0xD5, 0xDC, 0xC1,
    0xDD, 0x9A, 0xD2, 0x36, 0x13, 0x21, 0x02, 0x90, 0x0B, 0x72, 0x3C, 0xF9, 0x80, 0x95, 0x7F, 0xC4, 0xE1, 0x77,
    0x10, 0x8F, 0xC6, 0x07, 0x77, 0x4F, 0x29, 0xE8, 0x32, 0x0E, 0x92, 0xEA, 0x05, 0xEC, 0xE4, 0xE8, 0x21, 0xC0,
    0xA5, 0xEF, 0xE8, 0xF1, 0x64, 0x5C, 0x4C, 0x0C, 0x93, 0xC1, 0xAB, 0x99, 0x28, 0x5D, 0x62, 0x2C, 0xAA, 0x65,
    0x2C, 0x1D, 0xFA, 0xD6, 0x3D, 0x74, 0x5D, 0x6F, 0x2D, 0xE5, 0xF1, 0x7E, 0x5E, 0xAF, 0x0F, 0xC4, 0x96, 0x3D,
    0x26, 0x1C, 0x8A, 0x12, 0x43, 0x65, 0x18, 0x20, 0x6D, 0xC0, 0x93, 0x34, 0x4D, 0x5A, 0xD2, 0x93,
};

// ALG_ID values.
constexpr std::uint32_t kRsaSignAlgId = 0x2400;
// Also the hash algorithm that CrackSignatureKey assumes when a blob names none.
constexpr std::uint32_t kSha1AlgId = 0x8004;
// An algorithm that is not listed here makes CrackSignatureKey refuse the key, so support for
// another hash starts with a new row.
constexpr std::pair<std::uint32_t, HashClassId> kHashAlgIds[] = {
    {0x8001, HashClassId::Md2},    {0x8003, HashClassId::Md5},    {kSha1AlgId, HashClassId::Sha1},
    {0x800C, HashClassId::Sha256}, {0x800D, HashClassId::Sha384}, {0x800E, HashClassId::Sha512},
};

// Three little-endian 32-bit fields that GetKey takes in turn: the signature algorithm, the hash
// algorithm and the size of the key that follows.
constexpr std::size_t kBlobHeaderSize = 12;

// A PUBLICKEYBLOB: its header, then the modulus.
constexpr std::size_t kKeyHeaderSize = 20;
// Byte offsets from the start of the key, not of the blob around it. The key's type is the single
// byte at offset 0.
constexpr std::size_t kKeyAlgorithmField = 4;
constexpr std::size_t kMagicField = 8;
constexpr std::size_t kBitLengthField = 12;
constexpr std::size_t kExponentField = 16;
constexpr std::uint32_t kPublicKeyType = 6;
constexpr std::uint32_t kRsaMagic = 0x31415352; // "RSA1"

// The parsed form of a blob. Its publicKey is a range within the blob given to GetKey, so that
// blob has to outlive it.
struct IdentityKeyBlob
{
    std::uint32_t sigAlgId;
    std::uint32_t hashAlgId;
    vyr::ByteRange publicKey;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const IdentityKeyBlob& key)
{
    return stream << "SigAlgID=" << key.sigAlgId << ", HashAlgID=" << key.hashAlgId
                  << ", cbPublicKey=" << key.publicKey.size();
}

// Requires at least one byte after the header and returns nothing if the sizes disagree. It does
// not look at the algorithms or into the key, and a stated size of zero passes here with an empty
// key, which CheckRsaPublicKey then refuses for its length.
std::optional<IdentityKeyBlob> GetKey(vyr::ITracer* tracer, vyr::ByteRange blob)
{
    if (blob.size() <= kBlobHeaderSize)
    {
        VYR_TRACE_ERROR(tracer, "Invalid size of provided identity key blob! Expected: "
                                    << kBlobHeaderSize + 1 << ", Provided: " << blob.size());
        return std::nullopt;
    }

    const auto sigAlgId = vyr::TakeLe<std::uint32_t>(blob);
    const auto hashAlgId = vyr::TakeLe<std::uint32_t>(blob);
    const auto size = vyr::TakeLe<std::uint32_t>(blob);
    // Each TakeLe has moved the range forward, so blob now holds only what follows the header. For
    // a blob of 160 bytes, 148 are left, and a stated size of 149 is refused.
    if (size > blob.size())
    {
        VYR_TRACE_ERROR(tracer,
                        "Invalid size of provided identity key! Expected: " << blob.size() << ", Provided: " << size);
        return std::nullopt;
    }

    const IdentityKeyBlob key{sigAlgId, hashAlgId, blob.first(size)};
    VYR_TRACE_DEBUG(tracer, "Key parameters: " << key);
    return key;
}

// The given blob is parsed even when it is the neutral key, but that result is then dropped in
// favour of the platform's key, whose own header supplies the algorithms.
std::optional<IdentityKeyBlob> GeEffectiveKey(vyr::ITracer* tracer, vyr::ByteRange blob)
{
    const std::optional<IdentityKeyBlob> key = GetKey(tracer, blob);
    if (!blob.starts_with(kNeutralPublicKey))
        return key;
    VYR_TRACE_INFO(tracer, "Provided key is NEUTRAL, so use DefaultMsPublicKey!");
    return GetKey(nullptr, kDefaultMsPublicKey);
}

HashClassId GetHashClassIdByAlgId(std::uint32_t algId) noexcept
{
    for (const auto& [known, id] : kHashAlgIds)
    {
        if (known == algId)
            return id;
    }
    return HashClassId::None;
}

// Guards EncodeRsaPublicKey, which slices the key at fixed offsets without checks of its own. The
// length is tested first because the loads after it read from the 20-byte header, and because the
// modulus has to have at least one byte.
vyr::result_t CheckRsaPublicKey(vyr::ITracer* tracer, vyr::ByteRange key)
{
    if (key.size() <= kKeyHeaderSize)
        VYR_RETURN(tracer, vyr::errUnexpected,
                   "Key has wrong length:" << key.size() << ", required: " << kKeyHeaderSize);
    if (const std::uint32_t type = key.front(); type != kPublicKeyType)
        VYR_RETURN(tracer, vyr::errNotSupported, "Unknown key type (not public key): " << type);
    if (const auto algorithm = vyr::LoadLe<std::uint32_t>(key, kKeyAlgorithmField); algorithm != kRsaSignAlgId)
        VYR_RETURN(tracer, vyr::errNotSupported, "Unknown key algorithm (not RSA): " << algorithm);
    if (const auto magic = vyr::LoadLe<std::uint32_t>(key, kMagicField); magic != kRsaMagic)
        VYR_RETURN(tracer, vyr::errNotSupported, "Unknown key magic (not RSA1): " << magic);

    const auto bits = vyr::LoadLe<std::uint32_t>(key, kBitLengthField);
    // Without this test the division below would round down, and 1025 bits would pass for a
    // modulus of 128 bytes.
    if (bits % CHAR_BIT != 0)
        VYR_RETURN(tracer, vyr::errNotSupported, "Key length (bits) have to be a multiple of 8: " << bits);
    // A key of 148 bytes leaves 128 for the modulus, so the header has to state 1024 bits. Zero
    // bits never match, as the modulus is not empty here.
    if (const std::size_t modulusSize = key.size() - kKeyHeaderSize; bits / CHAR_BIT != modulusSize)
        VYR_RETURN(tracer, vyr::errNotSupported,
                   "Wrong key length (bits): " << bits << ", expected (bytes): " << modulusSize);
    return vyr::sOK;
}

// Writes a little-endian number as a DER INTEGER, which is big-endian and signed. The input must
// not be empty, since its last byte, the most significant one, is inspected.
bool WriteUnsignedInteger(der::ByteBuilder& builder, vyr::ByteRange littleEndian)
{
    constexpr std::uint8_t kSignBit = 0x80;
    vyr::Bytes contents(littleEndian);
    // A set top bit would make the INTEGER negative, so a zero byte goes on the most significant
    // end, which is still the back. The bytes 01 80 become 01 80 00 and, once reversed, 00 80 01.
    if ((littleEndian.back() & kSignBit) != 0)
        contents.push_back(0);
    std::reverse(contents.begin(), contents.end());
    return der::WriteInteger(builder, contents);
}

bool EncodeRsaPublicKey(vyr::ByteRange key, vyr::Bytes& encoded)
{
    // The exponent fills four bytes, but DER wants the shortest form, so high zero bytes are
    // dropped: 65537 is stored as 01 00 01 00 and keeps 01 00 01. One byte stays even for zero, as
    // WriteUnsignedInteger needs it.
    vyr::ByteRange exponent = key.subspan(kExponentField, sizeof(std::uint32_t));
    while (exponent.size() > 1 && exponent.back() == 0)
        exponent.remove_suffix(1);

    return der::Encode(key.size(), encoded, [&](der::ByteBuilder& builder) {
        return der::WriteElement(builder, der::kAsn1Sequence, [&](der::ByteBuilder& body) {
            return WriteUnsignedInteger(body, key.subspan(kKeyHeaderSize)) && WriteUnsignedInteger(body, exponent);
        });
    });
}

} // namespace

// Use key only after sOK: hashClassId is filled in before the RSA key has been checked, so a
// failure can leave it set beside an unchanged publicKey.
vyr::result_t CrackSignatureKey(vyr::ITracer* tracer, bool useEffectiveKey, vyr::ByteRange blob, StrongNameKey& key)
{
    const std::optional<IdentityKeyBlob> actual = useEffectiveKey ? GeEffectiveKey(tracer, blob) : GetKey(tracer, blob);
    if (!actual)
        VYR_RETURN(tracer, ProviderResult::EncodingError, "Invalid key blob!");
    VYR_TRACE_INFO(tracer, "Actual identity key parameters: " << *actual);

    // A zero identifier means that the blob leaves the algorithm open, and RSA signing or SHA-1 is
    // assumed. A blob with 0 and 0x800C is thus taken as RSA with SHA-256.
    const std::uint32_t sigAlgId = actual->sigAlgId != 0 ? actual->sigAlgId : kRsaSignAlgId;
    const std::uint32_t hashAlgId = actual->hashAlgId != 0 ? actual->hashAlgId : kSha1AlgId;
    VYR_TRACE_INFO(tracer, "Effective identity key parameters: SigAlgID=" << sigAlgId << ", HashAlgID=" << hashAlgId);
    if (sigAlgId != kRsaSignAlgId)
        VYR_RETURN(tracer, ProviderResult::EncodingError, "Unknown signature algorithm: " << sigAlgId);
    key.hashClassId = GetHashClassIdByAlgId(hashAlgId);
    if (key.hashClassId == HashClassId::None)
        VYR_RETURN(tracer, ProviderResult::EncodingError);

    // The code of a failed key check reaches the caller unchanged, unlike the blob and algorithm
    // failures above, which become EncodingError.
    VYR_PASS_IF_FAILED(CheckRsaPublicKey(tracer, actual->publicKey));
    vyr::Bytes encoded;
    if (!EncodeRsaPublicKey(actual->publicKey, encoded))
        VYR_RETURN(tracer, vyr::errOutOfMemory);
    // A blob may pad its modulus with zero bytes, which the key of a certificate has not.
    key.publicKey = crypto::crypto_provider::CanonicalPublicKey(PublicKeyType::Rsa, {}, encoded);
    return vyr::sOK;
}

} // namespace filesystem_services::cli
