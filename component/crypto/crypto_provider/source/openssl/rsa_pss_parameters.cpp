/*
 * Checks whether the RSASSA-PSS parameters of a signature respect those of the key. Both encodings
 * are parsed and their omitted fields filled with the defaults, so that an omitted field and the
 * same default written out compare as equal. The fields are then compared in their encoded form,
 * without decoding the algorithms or numbers.
 */
#include "openssl/rsa_pss_parameters.h"

#include <crypto/asn1/der/structure_readers.h>
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

#include <optional>

namespace crypto::crypto_provider::openssl {
namespace {

/// SHA-1, without a parameters element.
constexpr std::uint8_t kDefaultHashAlgorithm[] = {0x30, 0x07, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
/// MGF1 over that hash.
constexpr std::uint8_t kDefaultMaskGenAlgorithm[] = {0x30, 0x14, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
                                                     0x01, 0x08, 0x30, 0x07, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
// The two numbers are content octets alone, without tag and length, whereas the algorithms above
// are whole elements.
constexpr std::uint8_t kDefaultSaltLength[] = {20};
constexpr std::uint8_t kDefaultTrailerField[] = {1};

struct RsaSsaPssParameters
{
    vyr::ByteRange hashAlgorithm;
    vyr::ByteRange maskGenAlgorithm;
    vyr::ByteRange saltLength;
    vyr::ByteRange trailerField;
};

vyr::ByteRange OrDefault(vyr::ByteRange field, vyr::ByteRange fallback)
{
    // An empty range stands for a field that the encoding omits.
    return field.empty() ? fallback : field;
}

// Empty when the encoding cannot be parsed, which is kept apart from fields that are merely
// omitted. No field of a returned value is empty.
std::optional<RsaSsaPssParameters> ParseRsaSsaPssParametersWithDefaults(vyr::ByteRange encoded)
{
    RsaSsaPssParameters given;
    if (!asn1::der::ParseRsassaPssParameters(encoded, given.hashAlgorithm, given.maskGenAlgorithm, given.saltLength,
                                             given.trailerField))
    {
        return std::nullopt;
    }
    return RsaSsaPssParameters{
        OrDefault(given.hashAlgorithm, kDefaultHashAlgorithm),
        OrDefault(given.maskGenAlgorithm, kDefaultMaskGenAlgorithm),
        OrDefault(given.saltLength, kDefaultSaltLength),
        OrDefault(given.trailerField, kDefaultTrailerField),
    };
}

/// Orders the contents of minimal DER INTEGERs by value.
std::strong_ordering CompareIntegerBytes(vyr::ByteRange a, vyr::ByteRange b)
{
    // Without padding, a longer number is a larger one, and equal lengths compare byte by byte.
    // 128 is 00 80 and so exceeds 127, which is 7F, by its length, while 32 (20) exceeds 20 (14)
    // by its byte. This holds for values that are not negative.
    return a.size() != b.size() ? a.size() <=> b.size() : a <=> b;
}

/// Null when there is none.
const char* FindIncompatibleField(const RsaSsaPssParameters& key, const RsaSsaPssParameters& signature)
{
    if (key.hashAlgorithm != signature.hashAlgorithm)
        return "hash algorithm";
    if (key.maskGenAlgorithm != signature.maskGenAlgorithm)
        return "mask gen algorithm";
    // The one field that need not be equal: a key with salt length 20 accepts a signature with 32,
    // but a key with 32 refuses one with 20.
    if (std::is_gt(CompareIntegerBytes(key.saltLength, signature.saltLength)))
        return "salt length";
    if (key.trailerField != signature.trailerField)
        return "trailer field";
    return nullptr;
}

} // namespace

// Parameters that cannot be parsed give UnsupportedAlgorithm, and parsed ones that do not fit
// together give BadDigest. The key is parsed first, so its error is the one reported when both are
// malformed.
vyr::result_t CompareRsaSsaPssParameters(vyr::ITracer* tracer, vyr::ByteRange keyParameters,
                                         vyr::ByteRange signatureParameters)
{
    const auto key = ParseRsaSsaPssParametersWithDefaults(keyParameters);
    if (!key)
        VYR_RETURN(tracer, ProviderResult::UnsupportedAlgorithm, "Failed to parse RSASSA-PSS public key parameters");
    const auto signature = ParseRsaSsaPssParametersWithDefaults(signatureParameters);
    if (!signature)
        VYR_RETURN(tracer, ProviderResult::UnsupportedAlgorithm, "Failed to parse RSASSA-PSS signature parameters");

    // The first field that differs is named in the message; later ones are not looked at.
    if (const char* field = FindIncompatibleField(*key, *signature))
    {
        VYR_RETURN(tracer, ProviderResult::BadDigest,
                   "Public key and signature contain incompatible RSASSA-PSS parameters (" << field << ")");
    }
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::openssl
