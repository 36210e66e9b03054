/*
 * Computes digests piece by piece with OpenSSL's low-level functions, with its EVP interface for
 * SHA-3 and with the functions of md2.h for MD2. CreateHashCalculator picks the functions and the
 * context type for an id, and HashCalculatorImpl drives them all in the same way. A new calculator
 * is ready for Update, since its constructor calls Init; after Finalize, Init must run again
 * before the next message. Each object holds one running context without a lock, so calls on it
 * have to come one at a time.
 */
#include "openssl/md2.h"

#include <cryptolib_binding/cryptolib.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/framework.h>
#include <vyr/io.h>

namespace crypto::crypto_provider {
namespace openssl {
namespace {

using hash::HashClassId;

constexpr std::uint32_t kReadBufferSize = 0x100000;

// digestSize must be the number of bytes that final writes, because Finalize sizes the output by
// it. The three functions report success as non-zero, which ToResult relies on.
template <class Context>
struct DigestFunctions
{
    HashClassId id;
    size_t digestSize;
    int (*init)(Context*);
    int (*update)(Context*, const void*, size_t);
    int (*final)(unsigned char*, Context*);
};

constexpr vyr::result_t ToResult(int libraryResult)
{
    return libraryResult != 0 ? vyr::sOK : vyr::errUnexpected;
}

template <class Context>
class HashCalculatorImpl : public vyr::Implements<IProviderHashCalculator>
{
public:
    explicit HashCalculatorImpl(const DigestFunctions<Context>& functions) : functions_(functions)
    {
        // The qualified name calls this class's own Init without virtual dispatch. A failure here
        // stops construction, so no calculator exists with an unstarted context.
        VYR_CHECK_RESULT(HashCalculatorImpl::Init());
    }

    vyr::result_t Init() override { return ToResult(functions_.init(&context_)); }

    vyr::result_t Update(const void* data, std::size_t size) override
    {
        // Null is refused even with size 0, while a valid pointer with size 0 succeeds and leaves
        // the digest unchanged.
        if (!data)
            return vyr::errInvalidArgument;
        return size == 0 ? vyr::sOK : ToResult(functions_.update(&context_, data, size));
    }

    // Hashes the stream from its start, whatever its position, but does not call Init: bytes given
    // to Update earlier stay part of the digest.
    vyr::result_t UpdateFromStream(vyr::IIO* stream) override
    {
        if (!stream)
            return vyr::errInvalidArgument;
        readBuffer_.resize(kReadBufferSize);
        VYR_PASS_IF_FAILED(stream->Seek(vyr::SeekOrigin::Begin, 0, nullptr));

        // A short read is not the end of the stream; only one that brings nothing is.
        for (;;)
        {
            std::uint32_t count = 0;
            VYR_PASS_IF_FAILED(stream->Read(readBuffer_.data(), kReadBufferSize, &count));
            if (count == 0)
                return vyr::sOK;
            VYR_PASS_IF_FAILED(UpdateRange(vyr::ByteRange(readBuffer_).first(count)));
        }
    }

    vyr::result_t Finalize(HashValue* value) override
    {
        if (!value)
            return vyr::errInvalidArgument;
        value->id = static_cast<std::uint32_t>(functions_.id);
        // Sized first because final writes straight into this buffer. If final fails, value
        // already holds the new id and size.
        value->digest.resize(functions_.digestSize);
        return ToResult(functions_.final(value->digest.data(), &context_));
    }

private:
    // Held by value, as the rows passed to Make are temporaries.
    const DigestFunctions<Context> functions_;
    Context context_{};
    vyr::WindowBytes readBuffer_;
};

template <class Context>
vyr::intrusive_ptr<IProviderHashCalculator> Make(const DigestFunctions<Context>& functions)
{
    return vyr::MakeObject<HashCalculatorImpl<Context>>(functions);
}

/// SHA-3 has no low-level functions in the library, only EVP digests, whose context is made once and started anew.
struct EvpContext
{
    cryptolib::Owned<EVP_MD_CTX, EVP_MD_CTX_free> digest;
};

// The algorithm is a template argument so that each instance fits the plain init pointer. A
// context is allocated only when there is none yet; if that fails, the 0 returned becomes
// errUnexpected in ToResult.
template <const EVP_MD* (*Algorithm)()>
int EvpInit(EvpContext* context)
{
    if (!context->digest)
        context->digest.reset(EVP_MD_CTX_new());
    return context->digest ? EVP_DigestInit_ex(context->digest.get(), Algorithm(), nullptr) : 0;
}

int EvpUpdate(EvpContext* context, const void* data, size_t size)
{
    return EVP_DigestUpdate(context->digest.get(), data, size);
}

int EvpFinal(unsigned char* digest, EvpContext* context)
{
    return EVP_DigestFinal_ex(context->digest.get(), digest, nullptr);
}

/// Null for an id that is not SHA-3's.
vyr::intrusive_ptr<IProviderHashCalculator> MakeJavaDigest(HashClassId id)
{
    namespace java = java_digests;
    struct Sha3
    {
        HashClassId id;
        size_t digestSize;
        int (*init)(EvpContext*);
    };
    constexpr Sha3 kSha3[] = {
        {java::Sha3_224, 28, EvpInit<EVP_sha3_224>},
        {java::Sha3_256, 32, EvpInit<EVP_sha3_256>},
        {java::Sha3_384, 48, EvpInit<EVP_sha3_384>},
        {java::Sha3_512, 64, EvpInit<EVP_sha3_512>},
    };
    for (const Sha3& row : kSha3)
    {
        if (row.id == id)
            return Make<EvpContext>({id, row.digestSize, row.init, EvpUpdate, EvpFinal});
    }
    return nullptr;
}

} // namespace
} // namespace openssl

vyr::intrusive_ptr<IProviderHashCalculator> CreateHashCalculator(hash::HashClassId id)
{
    using hash::HashClassId;
    using openssl::Make;
    switch (id)
    {
    case HashClassId::Sha1:
        return Make<SHA_CTX>({id, SHA_DIGEST_LENGTH, SHA1_Init, SHA1_Update, SHA1_Final});
    // Sha224 runs on the SHA-256 context and Sha384 on the SHA-512 one; their own functions and
    // digest sizes make the difference, 28 bytes against 32 and 48 against 64.
    case HashClassId::Sha224:
        return Make<SHA256_CTX>({id, SHA224_DIGEST_LENGTH, SHA224_Init, SHA224_Update, SHA224_Final});
    case HashClassId::Sha256:
        return Make<SHA256_CTX>({id, SHA256_DIGEST_LENGTH, SHA256_Init, SHA256_Update, SHA256_Final});
    case HashClassId::Sha384:
        return Make<SHA512_CTX>({id, SHA384_DIGEST_LENGTH, SHA384_Init, SHA384_Update, SHA384_Final});
    case HashClassId::Sha512:
        return Make<SHA512_CTX>({id, SHA512_DIGEST_LENGTH, SHA512_Init, SHA512_Update, SHA512_Final});
    case HashClassId::Md5:
        return Make<MD5_CTX>({id, MD5_DIGEST_LENGTH, MD5_Init, MD5_Update, MD5_Final});
    case HashClassId::Md2:
        return Make<Md2Context>({id, kMd2DigestSize, Md2Init, Md2Update, Md2Final});
    case HashClassId::None:
        break;
    }
    // SHA-3 ids have no case above and are resolved here; None and unknown ids get null.
    return openssl::MakeJavaDigest(id);
}

} // namespace crypto::crypto_provider
