/*
 * Computes the digests of a file by which the system's catalogues can be searched. The factory
 * chooses between two calculators: the legacy one takes the single digest that the older function
 * gives, the other makes one digest for each algorithm that may be listed. Both run their system
 * call through CalculateHashImpl, which appends the digest to a list.
 */
#include "winapi/system_hash_calculator.h"

#include "winapi/catalog_contexts.h"
#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

namespace {

using hash::HashClassId;

/// `hashFunction(size, buffer)` is one of the system's.
template <class HashFunction>
vyr::result_t CalculateHashImpl(vyr::ITracer* tracer, HashFunction hashFunction, vyr::vector_t<vyr::Bytes>& hashes)
{
    constexpr size_t kRoomForAnyDigest = 128;
    uint8_t buffer[kRoomForAnyDigest] = {};
    // Goes in as the buffer's capacity and comes out as the digest's length: for SHA-1 it is 128
    // before the call and 20 after, so the first 20 bytes are stored. A failed call adds nothing.
    uint32_t size = sizeof(buffer);
    VYR_RETURN_IF_FAILED(tracer, hashFunction(&size, buffer));
    hashes.emplace_back(vyr::ByteRange(buffer).first(size));
    return vyr::sOK;
}

class LegacySystemHashCalculatorImpl final : public ISystemHashCalculator
{
public:
    explicit LegacySystemHashCalculatorImpl(vyr::ITracer* tracer) : tracer_(tracer) {}

    vyr::result_t Calculate(os::File& file, vyr::vector_t<vyr::Bytes>& hashes) override
    {
        const auto hashFile = [&](uint32_t* size, uint8_t* buffer) {
            return api::CryptCATAdminCalcHashFromFileHandle(&file, size, buffer);
        };
        // Collected apart, so the caller's list changes only on success, when it is replaced and
        // not appended to.
        vyr::vector_t<vyr::Bytes> calculated;
        VYR_RETURN_IF_FAILED(tracer_, CalculateHashImpl(tracer_, hashFile, calculated),
                             "error calculate hash by legacy API");

        // The older function is not told an algorithm, so the digest's size has to tell which one
        // was used.
        const HashType type = CatalogHashType(calculated.front().size());
        if (type == HashType::None)
            VYR_RETURN(tracer_, vyr::errUnexpected, "Unexpected hash size: " << calculated.front().size());
        lastAlgorithm_ = FindAlgorithmIdByHashType(type);
        hashes = std::move(calculated);
        return vyr::sOK;
    }

    vyr::vector_t<HashClassId> GetHashTypes() const override { return {lastAlgorithm_.load()}; }

private:
    vyr::TracerHolder tracer_;
    // Sha1 until a calculation succeeds, then the algorithm of the latest success. Atomic, so
    // GetHashTypes can read it while another thread calculates.
    std::atomic<HashClassId> lastAlgorithm_ = HashClassId::Sha1;
};

struct CatalogAlgorithm
{
    const char16_t* systemName;
    HashClassId id;
    const char* name;
};

// Calculate and GetHashTypes walk this table in the same order with the same test, so digests and
// types match by position as long as MayBeListed answers alike in both.
constexpr CatalogAlgorithm kCatalogAlgorithms[] = {
    {sys::kCatalogHashSha1, HashClassId::Sha1, "Sha1"},
    {sys::kCatalogHashSha256, HashClassId::Sha256, "Sha256"},
};

/// Only the digests that a catalogue of the system lists files by: any other would find nothing, and each costs a pass
/// over the whole file.
class SystemHashCalculatorImpl final : public ISystemHashCalculator
{
public:
    SystemHashCalculatorImpl(vyr::ITracer* tracer, CatalogueSearch search) : tracer_(tracer), search_(search) {}

    // Appends to the list and stops at the first failure, keeping digests already added. Where no
    // algorithm may be listed, it adds nothing and still gives sOK.
    vyr::result_t Calculate(os::File& file, vyr::vector_t<vyr::Bytes>& hashes) override
    {
        for (const CatalogAlgorithm& algorithm : kCatalogAlgorithms)
        {
            if (MayBeListed(algorithm))
                VYR_PASS_IF_FAILED(Append(file, algorithm, hashes));
        }
        return vyr::sOK;
    }

    vyr::vector_t<HashClassId> GetHashTypes() const override
    {
        vyr::vector_t<HashClassId> types;
        for (const CatalogAlgorithm& algorithm : kCatalogAlgorithms)
        {
            if (MayBeListed(algorithm))
                types.push_back(algorithm.id);
        }
        return types;
    }

private:
    bool MayBeListed(const CatalogAlgorithm& algorithm) const
    {
        // What the system's catalogues list says nothing about a host's own search, so for a host
        // every algorithm counts and the system is not asked.
        return search_ == CatalogueSearch::Host || api::CatalogsListHashes(algorithm.systemName);
    }

    vyr::result_t Append(os::File& file, const CatalogAlgorithm& algorithm, vyr::vector_t<vyr::Bytes>& hashes)
    {
        // The context carries the algorithm: the hash function called below takes no name, only
        // this context.
        CatAdminContext admin;
        VYR_RETURN_IF_FAILED(tracer_, admin.Acquire(algorithm.systemName),
                             "error initialize " << algorithm.name << " context calculator");
        const auto hashFile = [&](uint32_t* size, uint8_t* buffer) {
            return api::CryptCATAdminCalcHashFromFileHandle2(admin.Get(), &file, size, buffer);
        };
        VYR_RETURN_IF_FAILED(tracer_, CalculateHashImpl(tracer_, hashFile, hashes),
                             "error calculate " << algorithm.name << " hash by system");
        return vyr::sOK;
    }

    vyr::TracerHolder tracer_;
    CatalogueSearch search_;
};

// The newer way needs both functions, one to acquire a context for an algorithm and one to hash
// with it, so lacking either selects the legacy calculator.
bool IsLegacyCatalogHashApi()
{
    return !IsAcquireContext2Bound() || !IsCalcHashFromFileHandle2Bound();
}

} // namespace

std::unique_ptr<ISystemHashCalculator> CreateSystemHashCalculator(vyr::ITracer* tracer, CatalogueSearch search)
{
    // The legacy calculator has no choice of algorithm, so `search` has no effect here.
    if (IsLegacyCatalogHashApi())
        return std::make_unique<LegacySystemHashCalculatorImpl>(tracer);
    return std::make_unique<SystemHashCalculatorImpl>(tracer, search);
}

} // namespace crypto::crypto_provider::winapi
