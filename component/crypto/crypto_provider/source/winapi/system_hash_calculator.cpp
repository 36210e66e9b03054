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
        vyr::vector_t<vyr::Bytes> calculated;
        VYR_RETURN_IF_FAILED(tracer_, CalculateHashImpl(tracer_, hashFile, calculated),
                             "error calculate hash by legacy API");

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
    std::atomic<HashClassId> lastAlgorithm_ = HashClassId::Sha1;
};

class SystemHashCalculatorImpl final : public ISystemHashCalculator
{
public:
    explicit SystemHashCalculatorImpl(vyr::ITracer* tracer) : tracer_(tracer) {}

    vyr::result_t Calculate(os::File& file, vyr::vector_t<vyr::Bytes>& hashes) override
    {
        VYR_PASS_IF_FAILED(Append(file, sys::kCatalogHashSha1, "Sha1", hashes));
        return Append(file, sys::kCatalogHashSha256, "Sha256", hashes);
    }

    vyr::vector_t<HashClassId> GetHashTypes() const override { return {HashClassId::Sha1, HashClassId::Sha256}; }

private:
    vyr::result_t Append(os::File& file, const char16_t* algorithm, const char* name, vyr::vector_t<vyr::Bytes>& hashes)
    {
        CatAdminContext admin;
        VYR_RETURN_IF_FAILED(tracer_, admin.Acquire(algorithm), "error initialize " << name << " context calculator");
        const auto hashFile = [&](uint32_t* size, uint8_t* buffer) {
            return api::CryptCATAdminCalcHashFromFileHandle2(admin.Get(), &file, size, buffer);
        };
        VYR_RETURN_IF_FAILED(tracer_, CalculateHashImpl(tracer_, hashFile, hashes),
                             "error calculate " << name << " hash by system");
        return vyr::sOK;
    }

    vyr::TracerHolder tracer_;
};

bool IsLegacyCatalogHashApi()
{
    return !IsAcquireContext2Bound() || !IsCalcHashFromFileHandle2Bound();
}

} // namespace

std::unique_ptr<ISystemHashCalculator> CreateSystemHashCalculator(vyr::ITracer* tracer)
{
    if (IsLegacyCatalogHashApi())
        return std::make_unique<LegacySystemHashCalculatorImpl>(tracer);
    return std::make_unique<SystemHashCalculatorImpl>(tracer);
}

} // namespace crypto::crypto_provider::winapi
