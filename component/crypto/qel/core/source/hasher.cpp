/*
 * The public hasher functions, which put argument and state checks in front of the virtual
 * QelHasher methods. Each body runs through Enter, whose condition covers the pointers that the
 * body then uses without another test. The ready flag keeps the order of calls: finalizing clears
 * it, and update and finalize then fail with qelErrInvalidState until QelResetHasher sets it
 * again.
 */
#include <crypto/qel/core/hasher.h>

#include "content/pe_hasher.h"
#include "entry.h"
#include "gost_hasher.h"

namespace crypto::qel {
namespace {

template <class Hasher>
QelResult Create(QelHashAlgorithm algorithm, QelHasherPtr& hasher) noexcept
{
    // A digest length of 0 marks an unknown algorithm, so no hasher is constructed for one. If the
    // allocation throws, the assignment has not happened and the caller's handle is unchanged.
    return Enter(QelGetDigestLengthByAlgorithm(algorithm) != 0, [&] {
        hasher = std::make_unique<Hasher>(algorithm);
        return qelOk;
    });
}

bool HoldsDigest(const QelHasher& hasher, vyr::MutableByteRange digest)
{
    return digest.size() == QelGetDigestLengthByAlgorithm(hasher.GetAlgorithm());
}

} // namespace

std::uint32_t QelGetDigestLengthByAlgorithm(QelHashAlgorithm algorithm) noexcept
{
    if (algorithm == qelGost3411_2012_256)
        return kQelMaxDigestLength / 2;
    return algorithm == qelGost3411_2012_512 ? kQelMaxDigestLength : 0;
}

QelResult QelCreateHasher(QelHashAlgorithm algorithm, QelHasherPtr& hasher) noexcept
{
    return Create<QelGostHasher>(algorithm, hasher);
}

QelResult QelCreateHashObject(QelHashAlgorithm algorithm, QelHasherPtr& hasher) noexcept
{
    return Create<QelPeHasher>(algorithm, hasher);
}

QelResult QelCloneHasher(const QelHasher* hasher, QelHasherPtr& clone) noexcept
{
    return Enter(hasher != nullptr, [&] {
        clone = hasher->Clone();
        return qelOk;
    });
}

QelResult QelDestroyHasher(QelHasherPtr& hasher) noexcept
{
    return Enter(hasher != nullptr, [&] {
        hasher.reset();
        return qelOk;
    });
}

QelResult QelResetHasher(QelHasher* hasher) noexcept
{
    return Enter(hasher != nullptr, [&] {
        hasher->Reset();
        hasher->ready = true;
        return qelOk;
    });
}

QelResult QelUpdateHasher(QelHasher* hasher, ByteSpan data) noexcept
{
    return Enter(hasher != nullptr && HaveData(data), [&] {
        if (!hasher->ready)
            return qelErrInvalidState;
        hasher->Update(data);
        return qelOk;
    });
}

QelResult QelFinalizeHasher(QelHasher* hasher, vyr::MutableByteRange digest) noexcept
{
    return Enter(hasher != nullptr && digest.data() != nullptr && HoldsDigest(*hasher, digest), [&] {
        if (!hasher->ready)
            return qelErrInvalidState;
        hasher->Final(digest.data());
        hasher->ready = false;
        return qelOk;
    });
}

// Computes H(H(message) || additionalContent), with digest as the buffer for the inner hash too.
// additionalContent must not overlap digest, because the first Final overwrites that buffer before
// the content is read.
QelResult QelFinalizeHasherWithAdditionalContent(QelHasher* hasher, ByteSpan additionalContent,
                                                 vyr::MutableByteRange digest) noexcept
{
    return Enter(hasher != nullptr && HaveData(additionalContent) && digest.data() != nullptr, [&] {
        if (!hasher->ready)
            return qelErrInvalidState;
        // Tested before Final, so a buffer of the wrong size leaves the message state intact for
        // another try.
        if (!HoldsDigest(*hasher, digest))
            return qelErrInvalidArgument;
        hasher->Final(digest.data());
        // Calls the method directly and leaves ready set, which the closing QelFinalizeHasher
        // needs; that call then clears it.
        hasher->Reset();
        hasher->Update(digest);
        hasher->Update(additionalContent);
        return QelFinalizeHasher(hasher, digest);
    });
}

// A null hasher or an uninitialised library gives the invalid algorithm, and so a length of 0.
std::uint32_t QelGetHasherDigestLength(const QelHasher* hasher) noexcept
{
    return QelGetDigestLengthByAlgorithm(QelGetHasherAlgorithm(hasher));
}

QelHashAlgorithm QelGetHasherAlgorithm(const QelHasher* hasher) noexcept
{
    return QelIsLibraryInitialized() && hasher != nullptr ? hasher->GetAlgorithm() : qelHashAlgorithmInvalid;
}

} // namespace crypto::qel
