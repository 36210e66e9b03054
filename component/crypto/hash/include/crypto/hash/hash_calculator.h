// The hash service: a factory for MD5, SHA-1 and SHA-2 calculators.
#pragma once

#include <vyr/object.h>
#include <vyr/range.h>

#include <array>
#include <cstdint>

namespace crypto::hash {

inline constexpr vyr::clsid_t kHashCalculatorFactoryClassId = 0xF0C40A35;

enum class HashAlgorithm : int32_t
{
    Md5 = 100,
    Sha1 = 101,
    Sha224 = 102,
    Sha256 = 103,
    Sha384 = 104,
    Sha512 = 105,
};

/// Any number of updates, then one finalisation; only Reset starts the next digest. For one thread at a time.
struct IHashCalculator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x417DC4A5;

    virtual vyr::result_t Reset() = 0;
    virtual vyr::result_t Update(vyr::ByteRange data) = 0;
    virtual vyr::result_t GetDigestLength(uint32_t& size) = 0;
    virtual vyr::result_t GetAlgorithm(HashAlgorithm& algorithm) = 0;
    /// `outDigest` must have exactly the digest's length.
    virtual vyr::result_t FinalizeDigest(vyr::MutableByteRange outDigest) = 0;
};

/// The calculator of one algorithm, whose digest length is known from its type.
template <vyr::iid_t Iid, HashAlgorithm Algorithm, uint32_t DigestLength>
struct IFixedHashCalculator : IHashCalculator
{
    static constexpr vyr::iid_t kIid = Iid;
    static constexpr HashAlgorithm kAlgorithm = Algorithm;
    static constexpr uint32_t kDigestLength = DigestLength;

    using Digest = std::array<uint8_t, DigestLength>;

    virtual vyr::result_t Finalize(Digest& digest) = 0;
};

using IMd5HashCalculator = IFixedHashCalculator<0x61B2B6F5, HashAlgorithm::Md5, 16>;
using ISha1HashCalculator = IFixedHashCalculator<0x33696E10, HashAlgorithm::Sha1, 20>;
using ISha224HashCalculator = IFixedHashCalculator<0x1DA8D0A5, HashAlgorithm::Sha224, 28>;
using ISha256HashCalculator = IFixedHashCalculator<0x48D79941, HashAlgorithm::Sha256, 32>;
using ISha384HashCalculator = IFixedHashCalculator<0x6EBDA1CA, HashAlgorithm::Sha384, 48>;
using ISha512HashCalculator = IFixedHashCalculator<0x3608CCEE, HashAlgorithm::Sha512, 64>;

/// May be called from several threads at once. Its calculators live on after it is released.
struct IHashCalculatorFactory : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x898B9C28;

    virtual vyr::result_t CreateCalculator(HashAlgorithm hashAlgorithm, IHashCalculator** calculator) = 0;
};

} // namespace crypto::hash
