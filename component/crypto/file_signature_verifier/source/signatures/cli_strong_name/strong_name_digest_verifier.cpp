/*
 * Adapts a strong name's signature to the digest verifier that Authenticode uses: it finds the OID
 * of the hash algorithm, reverses the signature and presents key and signature as plain RSA.
 */
#include "signatures/cli_strong_name/strong_name_digest_verifier.h"

#include "internal_factory.h"
#include "signatures/authenticode/encrypted_digest_verifier.h"

#include <crypto/asn1/der/oids.h>
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/trace.h>

#include <algorithm>

namespace filesystem_services::cli {

namespace provider = crypto::crypto_provider;

vyr::result_t StrongNameDigestVerifier::VerifyDigest(const crypto::HashValue& digest, vyr::ByteRange publicKey,
                                                     vyr::ByteRange signature)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    if (signature.empty() || digest.digest.empty() || publicKey.empty())
        VYR_RETURN(tracer_, vyr::errInvalidArgument);

    vyr::intrusive_ptr<provider::IDigestVerifier> digestVerifier;
    VYR_RETURN_IF_FAILED(tracer_, crypto::fsv::GetInternalFactory()->GetDigestVerifier(tracer_, digestVerifier));
    // The id has to be a HashType, as the functions that compute strong name digests set it. A
    // HashClassId put there would be looked up as a different kind of number.
    const vyr::ByteRange digestAlgorithm = provider::FindOidByHashType(static_cast<provider::HashType>(digest.id));
    if (digestAlgorithm.empty())
        VYR_RETURN(tracer_, vyr::errNotSupported);

    // RSA signatures in PKCS #1 are big-endian, so the bytes are reversed in a copy and the
    // caller's range stays as it was.
    vyr::Bytes bigEndian(signature);
    std::reverse(bigEndian.begin(), bigEndian.end());
    const vyr::ByteRange rsa = crypto::asn1::der::encryption_algorithms::Rsa();
    const vyr::result_t result =
        authenticode::EncryptedDigestVerifier(tracer_, digestVerifier.get())
            .Verify({rsa, {}, publicKey}, {rsa, {}, bigEndian}, {digestAlgorithm, digest.digest});
    VYR_RETURN_IF_FAILED(tracer_, result, "cannot verify digest");
    // A success code other than sOK, such as sFalse, passes the check above but is no proof of a
    // match, so it counts as a bad digest.
    if (result != vyr::sOK)
        VYR_RETURN(tracer_, provider::ProviderResult::BadDigest);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

} // namespace filesystem_services::cli
