// The digests that one file check still needs, and the calculators that take them.
#pragma once

#include "hash_ids.h"

#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/tracer.h>

#include <optional>

namespace filesystem_services {
namespace file_signature_verifier::detail {

struct HashIdSets
{
    HashIdSet content;
    HashIdSet catalog;
    HashIdSet rawExternal;
};

/// The sets only shrink. One calculator serves every set that names its algorithm and goes with the last of them.
class HashCalculatorHolder
{
public:
    /// Catalogue and raw-external hashes are wanted only when `externalSignatureVital` and their own flag are set.
    static HashCalculatorHolder Create(vyr::ITracer* tracer, bool catalogHashesVital, bool rawExternalHashesVital,
                                       bool externalSignatureVital, const HashIdList& requiredCatalogIds);

    /// Wants every supported content hash, and the supported ones of the two lists.
    HashCalculatorHolder(vyr::ITracer* tracer, const HashIdList& catalogIds, const HashIdList& rawExternalIds);
    /// Wants what another holder does, without its calculators.
    HashCalculatorHolder(vyr::ITracer* tracer, const HashIdSets& sets);

    const HashIdSets& GetHashIdSets() const noexcept { return sets_; }
    bool HasHashIds() const noexcept;
    bool HasHashCalculators() const noexcept { return calculators_.has_value(); }

    void ExcludeAllHashes();
    /// The catalogue and the raw-external ones.
    void ExcludeAllExternalHashes();
    void ExcludeAllRawExternalHashes();
    void ExcludeAllContentHashes();

    // These give UnsupportedAlgorithm, and change nothing, for an id that the set can never hold.
    vyr::result_t ExcludeContentHash(HashClassId id);
    vyr::result_t ExcludeCatalogHash(HashClassId id);
    vyr::result_t ExcludeRawExternalHash(HashClassId id);
    vyr::result_t ExcludeAllContentHashesExceptOne(HashClassId id);

    vyr::result_t CreateHashCalculators();
    vyr::result_t HashNextBlock(vyr::ByteRange block);
    /// Feeds each calculator the bytes that `values` holds for its algorithm.
    vyr::result_t HashValuesByTypes(const DigestsById& values);
    /// Finalises the calculators, so it is called once. Adds to the maps, which may be one and the same.
    vyr::result_t GetHashValues(DigestsById& content, DigestsById& catalog, DigestsById& rawExternal);

private:
    using Calculators = std::map<HashClassId, vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator>>;

    vyr::result_t ExcludeHashId(HashClassId id, vyr::range_t<const HashClassId> supported, HashIdSet& active);
    void ReleaseUnusedCalculators();
    vyr::result_t CheckCalculators(bool required) const;

    vyr::TracerHolder tracer_;
    HashIdSets sets_;
    std::optional<Calculators> calculators_;
};

/// For a caller that cannot go on without the calculator: throws when there is none for `id`.
vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator> MakeHashCalculator(HashClassId id);

} // namespace file_signature_verifier::detail

using file_signature_verifier::detail::HashCalculatorHolder;
using file_signature_verifier::detail::MakeHashCalculator;

} // namespace filesystem_services
