// GOST R 34.11-2012 digests.
#pragma once

#include <crypto/qel/hash_algorithm.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>
#include <vyr/range.h>

namespace crypto::qel {

inline constexpr vyr::clsid_t kQelHasherFactoryClassId = 0xD9AC82BE;

/// Any number of updates, then one finalisation; only Reset starts the next digest. For one thread at a time.
struct IQelHasher : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x19AFF4DC;

    virtual vyr::result_t Reset() = 0;
    virtual vyr::result_t Update(vyr::ByteRange data) = 0;
    virtual std::uint32_t GetDigestLength() = 0;
    virtual QelHashAlgorithm GetDigestAlgorithmType() = 0;
    /// `digest` must have exactly the digest's length.
    virtual vyr::result_t FinalizeDigest(vyr::MutableByteRange digest) = 0;
    /// Gives H(H(message) ‖ additionalContent); the additional content must be shorter than 4 GiB.
    virtual vyr::result_t FinalizeDigestWithAdditionalContent(vyr::ByteRange additionalContent,
                                                              vyr::MutableByteRange digest) = 0;
};

/// May be called from several threads at once. Its hashers live on after it is released.
struct IQelHasherFactory : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x098D0509;

    virtual vyr::result_t CreateHasher(QelHashAlgorithm algorithm, vyr::intrusive_ptr<IQelHasher>& hasher) = 0;
};

} // namespace crypto::qel
