// A calculator over one digest context of the cryptographic library.
#pragma once

#include <crypto/hash/hash_calculator.h>
#include <cryptolib_binding/cryptolib.h>
#include <vyr/framework.h>

namespace crypto::hash::detail {

// Bundles a context type with its three library functions, so that HashCalculator can be written
// once for all algorithms.
template <class DigestContext, auto InitFunction, auto UpdateFunction, auto FinalFunction>
struct LibraryFunctions
{
    using Context = DigestContext;
    static constexpr auto Init = InitFunction;
    static constexpr auto Update = UpdateFunction;
    static constexpr auto Final = FinalFunction;
};

// A map from interface to library functions, used only inside decltype: the overloads are never
// called and need no body. The interfaces are unrelated siblings, so a pointer to one fits exactly
// one overload.
LibraryFunctions<MD5_CTX, MD5_Init, MD5_Update, MD5_Final> FunctionsOf(IMd5HashCalculator*);
LibraryFunctions<SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final> FunctionsOf(ISha1HashCalculator*);
// SHA-224 works in the SHA-256 context, and SHA-384 below in that of SHA-512; only the functions
// differ.
LibraryFunctions<SHA256_CTX, SHA224_Init, SHA224_Update, SHA224_Final> FunctionsOf(ISha224HashCalculator*);
LibraryFunctions<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final> FunctionsOf(ISha256HashCalculator*);
LibraryFunctions<SHA512_CTX, SHA384_Init, SHA384_Update, SHA384_Final> FunctionsOf(ISha384HashCalculator*);
LibraryFunctions<SHA512_CTX, SHA512_Init, SHA512_Update, SHA512_Final> FunctionsOf(ISha512HashCalculator*);

/// Refuses a host's range that cannot be memory; `name` is what the trace calls it.
vyr::result_t CheckRange(const vyr::TracerHolder& tracer, vyr::ByteRange range, const char* name);

template <class Interface>
class HashCalculator : public vyr::Implements<IHashCalculator, Interface>
{
public:
    explicit HashCalculator(vyr::TracerHolder tracer) : tracer_(std::move(tracer))
    {
        // A constructor has no result to return, so failure is thrown.
        VYR_CHECK(Library::Init(&context_) != 0);
    }

    vyr::result_t Reset() override
    try
    {
        return Library::Init(&context_) != 0 ? vyr::sOK : vyr::errUnspecified;
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t Update(vyr::ByteRange data) override
    try
    {
        // Must come before CheckRange, which would refuse the null pointer that an empty range may
        // carry.
        if (data.empty())
            return vyr::sOK;
        VYR_PASS_IF_FAILED(CheckRange(tracer_, data, "data"));
        if (Library::Update(&context_, data.data(), data.size()) == 0)
            VYR_RETURN_RESULT(tracer_, vyr::errUnspecified, "Fail to update digest");
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t GetDigestLength(uint32_t& size) override
    {
        size = Interface::kDigestLength;
        return vyr::sOK;
    }

    vyr::result_t GetAlgorithm(HashAlgorithm& algorithm) override
    {
        algorithm = Interface::kAlgorithm;
        return vyr::sOK;
    }

    vyr::result_t FinalizeDigest(vyr::MutableByteRange outDigest) override
    try
    {
        // The library's Final is given no length and writes the full digest, so a shorter buffer
        // would be overrun. For SHA-256 only 32 passes. A refusal here or by CheckRange leaves the
        // context untouched, and the caller may try again with a proper buffer.
        if (outDigest.size() != Interface::kDigestLength)
        {
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidArgument,
                              "outDigest.size (" << outDigest.size() << ") != DigestLength ("
                                                 << Interface::kDigestLength << ")");
        }
        VYR_PASS_IF_FAILED(CheckRange(tracer_, outDigest, "outDigest"));
        // This ends the digest: the context must go through Reset before it takes new data.
        if (Library::Final(outDigest.data(), &context_) == 0)
            VYR_RETURN_RESULT(tracer_, vyr::errUnspecified, "Fail to finalize digest");
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t Finalize(typename Interface::Digest& digest) override { return FinalizeDigest(digest); }

private:
    using Library = decltype(FunctionsOf(std::declval<Interface*>()));

    vyr::TracerHolder tracer_;
    // The whole running state of the digest, changed without a lock.
    typename Library::Context context_{};
};

} // namespace crypto::hash::detail
