/*
 * Checks a signature over an already computed digest with a public key, using OpenSSL. Verify
 * first looks up the digest algorithm, then has DoesPublicKeyInfoMatchSignatureInfo pair key and
 * signature and choose the algorithm under which the key is encoded and decoded. RSA PKCS#1 v1.5
 * signatures are decrypted and compared in this code, while DSA, ECDSA and RSASSA-PSS go to
 * EVP_PKEY_verify. The result is sOK for a match, sFalse for a completed check that found none and
 * an error code otherwise, so sFalse has to be told apart from sOK.
 */
#include "asn1_null.h"
#include "openssl/key_matching.h"
#include "openssl/public_key_cache.h"

#include <crypto/asn1/der/encoders.h>
#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <crypto/crypto_provider/provider_result.h>
#include <cryptolib_binding/cryptolib.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

#include <openssl/err.h>

#include <climits>

namespace crypto::crypto_provider::openssl {
namespace {

namespace der = asn1::der;
using cryptolib::Owned;

// As the key type of EVP_PKEY_CTX_ctrl, -1 accepts any key, so one call serves DSA, ECDSA and
// RSASSA-PSS.
constexpr int kAnyKeyType = -1;

/// Null for an algorithm that is not accepted, such as MD2. A SHA-3 digest comes only from a JAR's signer, the one
/// whose checks calculate it.
const EVP_MD* GetMessageDigest(vyr::ByteRange algorithm)
{
    namespace digests = der::digest_algorithms;
    // Holds the getters and not their results, because function addresses are constant expressions
    // while calls to EVP_sha1 and the like are not. An entry here is what makes a digest
    // acceptable, also for RSA PKCS#1 v1.5, where the pointer found serves only as a yes.
    constexpr std::pair<vyr::ByteRange, const EVP_MD* (*)()> kDigests[] = {
        {digests::Sha1(), EVP_sha1},         {digests::Sha224(), EVP_sha224},     {digests::Sha256(), EVP_sha256},
        {digests::Sha384(), EVP_sha384},     {digests::Sha512(), EVP_sha512},     {digests::Md5(), EVP_md5},
        {digests::Sha3_224(), EVP_sha3_224}, {digests::Sha3_256(), EVP_sha3_256}, {digests::Sha3_384(), EVP_sha3_384},
        {digests::Sha3_512(), EVP_sha3_512},
    };
    for (const auto& [oid, get] : kDigests)
    {
        if (oid == algorithm)
            return get();
    }
    return nullptr;
}

/// The DigestInfo of RFC 8017 §9.2, with NULL parameters.
bool EncodeExpectedBlock(const MessageDigestInfo& digest, vyr::Bytes& block)
{
    vyr::Bytes algorithm;
    return der::EncodeAlgorithmIdentifier(digest.hashAlgorithm, kAsn1NullElement, algorithm) &&
           der::EncodeDigestInfo(algorithm, digest.digest, block);
}

class DigestVerifierImpl : public vyr::Implements<IDigestVerifier>
{
public:
    explicit DigestVerifierImpl(vyr::ITracer* tracer) : tracer_(CreateCryptTracer(tracer)) {}

    vyr::result_t VerifyDigestUsingPublicKey(const PublicKeyInfo& key, const SignatureInfo& signature,
                                             const MessageDigestInfo& digest) override;

private:
    vyr::result_t Verify(const PublicKeyInfo& key, const SignatureInfo& signature,
                         const MessageDigestInfo& digest) const;
    vyr::result_t VerifyWithLibrary(EVP_PKEY* key, const EVP_MD* messageDigest, vyr::ByteRange signature,
                                    vyr::ByteRange digest) const;
    vyr::result_t VerifyRsaPkcs(EVP_PKEY* key, const SignatureInfo& signature, const MessageDigestInfo& digest) const;
    vyr::result_t RsaDecryptDigestUsingPublicKey(EVP_PKEY* key, vyr::ByteRange encrypted, vyr::Bytes& block) const;

    vyr::TracerHolder tracer_;
    // Shared ownership keeps the cache alive for as long as this verifier exists.
    const std::shared_ptr<PublicKeyCache> keys_ = PublicKeyCache::Share();
};

vyr::result_t DigestVerifierImpl::VerifyDigestUsingPublicKey(const PublicKeyInfo& key, const SignatureInfo& signature,
                                                             const MessageDigestInfo& digest)
{
    // The cleanup covers sFalse as well, since a library check that merely finds a mismatch can
    // leave entries in the queue.
    const vyr::result_t result = Verify(key, signature, digest);
    // The error queue belongs to the host's thread, where a stale entry would fail a later call of the host's own.
    if (result != vyr::sOK)
        ERR_clear_error();
    return result;
}

vyr::result_t DigestVerifierImpl::Verify(const PublicKeyInfo& key, const SignatureInfo& signature,
                                         const MessageDigestInfo& digest) const
{
    const EVP_MD* messageDigest = GetMessageDigest(digest.hashAlgorithm);
    if (!messageDigest)
    {
        VYR_RETURN(tracer_, ProviderResult::UnsupportedAlgorithm,
                   "message digest is not supported: " << der::OidToString(digest.hashAlgorithm));
    }

    der::AlgorithmIdentifierView keyAlgorithm;
    VYR_RETURN_IF_FAILED(tracer_, DoesPublicKeyInfoMatchSignatureInfo(tracer_, key, signature, keyAlgorithm),
                         "Public key algorithm does not match signature algorithm");

    // The key is rebuilt under the algorithm chosen above, which need not be its own: an
    // rsaEncryption key with an RSASSA-PSS signature is encoded under the PSS OID with the
    // signature's parameters. VerifyWithLibrary sets no PSS options, so this is the way they reach
    // OpenSSL.
    vyr::Bytes encodedKey;
    if (!der::EncodeSubjectPublicKeyInfo(keyAlgorithm.algorithm, keyAlgorithm.parameters, key.publicKey, encodedKey))
        VYR_RETURN(tracer_, vyr::errUnexpected);
    const auto publicKey = keys_->Decode(encodedKey);
    if (!publicKey)
        VYR_RETURN(tracer_, ProviderResult::UnsupportedAlgorithm, "failed to read public key data");

    // A key encoded under the PSS OID differs from Rsa() and so takes the library path below.
    if (keyAlgorithm.algorithm == der::encryption_algorithms::Rsa())
        return VerifyRsaPkcs(publicKey.get(), signature, digest);
    return VerifyWithLibrary(publicKey.get(), messageDigest, signature.signature, digest.digest);
}

vyr::result_t DigestVerifierImpl::VerifyWithLibrary(EVP_PKEY* key, const EVP_MD* messageDigest,
                                                    vyr::ByteRange signature, vyr::ByteRange digest) const
{
    const Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context)
        VYR_RETURN(tracer_, vyr::errUnexpected, "failed to create public key context");
    if (EVP_PKEY_verify_init(context.get()) <= 0)
        VYR_RETURN(tracer_, vyr::errUnexpected, "failed to initialize public key context");
    // The digest type can be set only once verify_init has fixed the operation, and must be there
    // before the verification. The const_cast just fits the pointer to the void* parameter.
    if (EVP_PKEY_CTX_ctrl(context.get(), kAnyKeyType, EVP_PKEY_OP_TYPE_SIG, EVP_PKEY_CTRL_MD, 0,
                          const_cast<EVP_MD*>(messageDigest)) <= 0)
    {
        VYR_RETURN(tracer_, vyr::errUnexpected, "failed to set digest hash type");
    }

    // EVP_PKEY_verify gives 1 for a match, 0 for a mismatch and a negative number for an error,
    // which become sOK, sFalse and BadDigest.
    const int verified =
        EVP_PKEY_verify(context.get(), signature.data(), signature.size(), digest.data(), digest.size());
    if (verified < 0)
        VYR_RETURN(tracer_, ProviderResult::BadDigest, "verification failed");
    return verified > 0 ? vyr::sOK : vyr::sFalse;
}

/// The block is compared here because some signers leave the DigestInfo out, which the library would refuse.
vyr::result_t DigestVerifierImpl::VerifyRsaPkcs(EVP_PKEY* key, const SignatureInfo& signature,
                                                const MessageDigestInfo& digest) const
{
    vyr::Bytes block;
    VYR_RETURN_IF_FAILED(tracer_, RsaDecryptDigestUsingPublicKey(key, signature.signature, block));

    vyr::Bytes expected(digest.digest);
    // Length alone tells the two forms apart. With SHA-256, a 32-byte block is taken as the bare
    // digest; the usual block has 51 bytes, 19 of DigestInfo header and 32 of digest, and is
    // compared with the encoded form. A block of any other length fails the comparison below.
    if (block.size() == expected.size())
        VYR_TRACE_IMPORTANT(tracer_, "consider decrypted digest as raw digest value");
    else if (!EncodeExpectedBlock(digest, expected))
        VYR_RETURN(tracer_, vyr::errUnexpected);

    if (block != expected)
    {
        VYR_TRACE_IMPORTANT(tracer_, "declared message digest does not match with decrypted message digest");
        return vyr::sFalse;
    }
    VYR_TRACE_IMPORTANT(tracer_, "message digest successfully verified");
    return vyr::sOK;
}

vyr::result_t DigestVerifierImpl::RsaDecryptDigestUsingPublicKey(EVP_PKEY* key, vyr::ByteRange encrypted,
                                                                 vyr::Bytes& block) const
{
    VYR_TRACE_DEBUG(tracer_, "RSA Public Key decryption, encrypted block size: " << encrypted.size());
    if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA)
        VYR_RETURN(tracer_, vyr::errUnexpected, "provided public key is not RSA public key");
    // The get1 call takes a reference of its own, which the Owned object releases.
    const Owned<RSA, RSA_free> rsa(EVP_PKEY_get1_RSA(key));
    if (!rsa)
        VYR_RETURN(tracer_, vyr::errUnexpected, "failed to initialize RSA with provided public key");

    // RSA_size is the modulus length in bytes, 256 for a 2048-bit key, and the output cannot be
    // longer. The real length is known only after the padding is stripped, hence the second resize
    // below.
    block.resize(static_cast<size_t>(RSA_size(rsa.get())));
    // The library refuses a signature longer than the modulus, as long as the length survives the narrowing.
    const auto length = static_cast<int>(std::min<size_t>(encrypted.size(), INT_MAX));
    const int size = RSA_public_decrypt(length, encrypted.data(), block.data(), rsa.get(), RSA_PKCS1_PADDING);
    // A failure such as bad padding gives -1. An empty block is refused too, as it would equal an
    // empty digest in VerifyRsaPkcs.
    if (size <= 0)
        VYR_RETURN(tracer_, ProviderResult::BadDigest, "RSA_public_decrypt failed");

    block.resize(static_cast<size_t>(size));
    VYR_TRACE_DEBUG(tracer_, "RSA Public Key decryption succeeded, decrypted block size: " << size);
    return vyr::sOK;
}

} // namespace

vyr::intrusive_ptr<IDigestVerifier> CreateDigestVerifier(vyr::ITracer* tracer)
{
    return vyr::MakeObject<DigestVerifierImpl>(tracer);
}

} // namespace crypto::crypto_provider::openssl
