/*
 * Checks a signature value against a public key and the digest that it should cover. Verify uses a
 * digest that the caller already has, or lets CalculateDigest pick the bytes to hash and
 * CalculateHash hash them, and then leaves the key operation to the digest verifier. CalculateHash
 * also serves callers that compare plain digests, such as those of content and timestamp imprint.
 * A signature that does not verify gives sFalse; a failure code means that no digest could be
 * calculated.
 */
#include "signatures/authenticode/encrypted_digest_verifier.h"

#include "internal_factory.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/crypto_provider/provider_result.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/framework.h>

#include <bit>
#include <climits>

namespace filesystem_services::authenticode {
namespace {

namespace provider = crypto::crypto_provider;

constexpr std::uint8_t kSetOfTag = 0x31;
// Both the first length that no longer fits the short form and the flag that marks the long form's
// leading byte.
constexpr std::uint8_t kLongLengthForm = 0x80;

void EncodeDerLength(vyr::Bytes& output, std::uint64_t length)
{
    if (length < kLongLengthForm)
    {
        output.push_back(static_cast<std::uint8_t>(length));
        return;
    }

    // DER wants the fewest octets, and another encoding would change the hash. A length of 300
    // (0x012C) has 9 bits, so (9 + 7) / 8 gives 2 octets and the output is 82 01 2C.
    const auto octets = static_cast<unsigned>(std::bit_width(length) + CHAR_BIT - 1) / CHAR_BIT;
    output.push_back(static_cast<std::uint8_t>(kLongLengthForm | octets));
    for (unsigned index = octets; index-- > 0;)
        output.push_back(static_cast<std::uint8_t>(length >> (index * CHAR_BIT)));
}

/// The attributes are signed as a SET OF, not under the implicit tag with which they travel.
vyr::Bytes PrepareHashInput(vyr::ByteRange signedAttributes)
{
    // Expects the attributes without a tag and length of their own, since both are put in front
    // here: 5 bytes of attributes become 31 05 and those bytes. They keep the order in which they
    // came.
    vyr::Bytes input{kSetOfTag};
    EncodeDerLength(input, signedAttributes.size());
    input.insert(input.end(), signedAttributes.begin(), signedAttributes.end());
    return input;
}

} // namespace

vyr::result_t EncryptedDigestVerifier::Verify(const provider::PublicKeyInfo& publicKey,
                                              const provider::SignatureInfo& signature,
                                              provider::MessageDigestInfo digest, vyr::ByteRange content,
                                              vyr::ByteRange signedAttributes, bool externalContent) const
{
    using crypto::asn1::der::OidToString;
    VYR_TRACE_INFO(tracer_, "Verifying message digest..");
    VYR_TRACE_DEBUG(tracer_, "Message Digest Data: publicKeyAlgorithm: "
                                 << OidToString(publicKey.algorithm)
                                 << ", signatureAlgorithm: " << OidToString(signature.algorithm)
                                 << ", digestHashAlgorithm: " << OidToString(digest.hashAlgorithm)
                                 << ", externalContentInfo: " << externalContent
                                 << ", precalculatedContentHash size: " << digest.digest.size());

    vyr::Bytes calculated;
    // A given digest counts only when there are no signed attributes. With attributes the
    // signature covers them and not the content, so a precalculated content hash is replaced by
    // the hash of the attributes.
    if (digest.digest.empty() || !signedAttributes.empty())
    {
        VYR_RETURN_IF_FAILED(
            tracer_, CalculateDigest(content, signedAttributes, digest.hashAlgorithm, externalContent, calculated));
        digest.digest = calculated;
    }

    const vyr::result_t result = digestVerifier_->VerifyDigestUsingPublicKey(publicKey, signature, digest);
    // A failed key operation is turned into a negative answer, so callers see it just like a
    // mismatch; VerifyMessageDigest makes BadDigest of both. Failures to calculate the digest have
    // already returned above with their own code.
    if (vyr::FAILED(result))
    {
        VYR_TRACE_IMPORTANT(tracer_, "failed to verify encryptedDigest (res = " << vyr::FormatResult(result)
                                                                                << "), consider signature as invalid");
        return vyr::sFalse;
    }

    if (result == vyr::sFalse)
        VYR_TRACE_IMPORTANT(tracer_,
                            "declared message digest does not pass verification against encrypted message digest");
    else
        VYR_TRACE_INFO(tracer_, "Message digest verification succeeded");
    return result;
}

vyr::result_t EncryptedDigestVerifier::CalculateDigest(vyr::ByteRange content, vyr::ByteRange signedAttributes,
                                                       vyr::ByteRange algorithm, bool externalContent,
                                                       vyr::Bytes& digest) const
{
    // External content is hashed in the same way as embedded content, so the caller must pass its
    // bytes in either case; the flag affects only the trace.
    vyr::ByteRange input = content;
    vyr::Bytes attributeSet;
    if (!signedAttributes.empty())
    {
        VYR_TRACE_DEBUG(tracer_, "Using authenticatedAttributes for message digest calculation");
        attributeSet = PrepareHashInput(signedAttributes);
        input = attributeSet;
    }
    else if (!externalContent)
    {
        VYR_TRACE_DEBUG(tracer_, "Using contentInfo for message digest calculation");
    }

    VYR_RETURN_IF_FAILED(tracer_, CalculateHash(input, algorithm, digest), "failed to calculate hash (message digest)");
    return vyr::sOK;
}

vyr::result_t EncryptedDigestVerifier::CalculateHash(vyr::ByteRange data, vyr::ByteRange algorithm,
                                                     vyr::Bytes& digest) const
{
    crypto::hash::HashClassId id = provider::FindAlgorithmIdByOid(algorithm);
    // The Java table is asked second and only on request, so it adds algorithms but never changes
    // the meaning of one that the provider knows.
    if (id == crypto::hash::HashClassId::None && javaDigests_)
        id = provider::java_digests::FindAlgorithmIdByOid(algorithm);
    if (id == crypto::hash::HashClassId::None)
        VYR_RETURN(tracer_, provider::ProviderResult::UnsupportedAlgorithm,
                   "failed to convert hash type to hash clsid - unsupported hash");

    vyr::intrusive_ptr<provider::IProviderHashCalculator> calculator;
    const vyr::result_t created = crypto::fsv::GetInternalFactory()->CreateHashCalculator(id, calculator);
    // The pointer decides, not the code: a success without a calculator still has to end in a
    // failure, and becomes UnsupportedAlgorithm.
    if (!calculator)
        VYR_RETURN(tracer_, vyr::FAILED(created) ? created : provider::ProviderResult::UnsupportedAlgorithm,
                   "failed to create hash calculator");

    crypto::HashValue value;
    VYR_RETURN_IF_FAILED(tracer_, calculator->UpdateRange(data), "failed to add data to hash");
    VYR_RETURN_IF_FAILED(tracer_, calculator->Finalize(&value), "failed to get hash value");
    // Set only once the hash is complete, so the caller's buffer is untouched by any failure
    // above.
    digest = std::move(value.digest);
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
