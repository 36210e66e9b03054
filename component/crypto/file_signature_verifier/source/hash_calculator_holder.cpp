/*
 * Keeps three sets of wanted algorithm ids and computes their digests with one calculator for each
 * distinct id. A caller narrows the sets, calls CreateHashCalculators, feeds the file through
 * HashNextBlock and collects with GetHashValues, which copies a shared digest into the result of
 * each set that names it. Narrowing may go on after creation; a calculator released then takes no
 * further blocks. Missing calculators are an error only where digests are still wanted.
 */
#include "hash_calculator_holder.h"

#include "internal_factory.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

using crypto::crypto_provider::IProviderHashCalculator;
using crypto::crypto_provider::ProviderResult;
using SupportedIds = vyr::range_t<const HashClassId>;

constexpr HashClassId kContentIds[] = {HashClassId::Sha1, HashClassId::Sha256, HashClassId::Sha384, HashClassId::Sha512,
                                       HashClassId::Md5};
// Both ids also stand in kContentIds, so while the content set is whole a catalogue digest costs
// no extra calculator.
constexpr HashClassId kCatalogIds[] = {HashClassId::Sha1, HashClassId::Sha256};
constexpr HashClassId kRawExternalIds[] = {HashClassId::Sha256};

bool Contains(SupportedIds ids, HashClassId id) noexcept
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Filters a caller's list: an unsupported or repeated id is traced and dropped, not treated as a
// failure. Against kCatalogIds, {Sha256, Md5, Sha256} gives {Sha256}: Md5 is skipped and the
// second Sha256 is reported as a duplicate.
HashIdSet PrepareHashIds(vyr::ITracer* tracer, const HashIdList& requested, SupportedIds supported)
{
    HashIdSet ids;
    for (const HashClassId id : requested)
    {
        if (!Contains(supported, id))
            VYR_TRACE_ERROR(tracer, "Skip unsupported hash: " << id);
        else if (!ids.insert(id).second)
            VYR_TRACE_ERROR(tracer, "Duplicate hash: " << id);
    }
    return ids;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const HashIdSets& sets)
{
    return stream << "ContentHashes=" << InBraces(sets.content) << ", CatalogHashes=" << InBraces(sets.catalog)
                  << ", RawExternalHashes=" << InBraces(sets.rawExternal);
}

// Needs a digest for each id, since `at` throws without one. An entry already in `target` is kept,
// which lets one map take several sets.
void CopyDigests(const HashIdSet& ids, const DigestsById& digests, DigestsById& target)
{
    for (const HashClassId id : ids)
        target.emplace(id, digests.at(id));
}

} // namespace

HashCalculatorHolder HashCalculatorHolder::Create(vyr::ITracer* tracer, bool catalogHashesVital,
                                                  bool rawExternalHashesVital, bool externalSignatureVital,
                                                  const HashIdList& requiredCatalogIds)
{
    VYR_TRACE_INFO(tracer, "CatalogHashesVital=" << catalogHashesVital
                                                 << ", RawExternalHashesVital=" << rawExternalHashesVital
                                                 << ", ExternalSignatureVital=" << externalSignatureVital);
    // With `externalSignatureVital` false both lists are empty, whatever the other flags say, and
    // only the content hashes remain. The braces call the constructor implicitly, so it cannot be
    // made explicit without changing this line.
    return {tracer, catalogHashesVital && externalSignatureVital ? requiredCatalogIds : HashIdList(),
            rawExternalHashesVital && externalSignatureVital ? HashIdList{HashClassId::Sha256} : HashIdList()};
}

HashCalculatorHolder::HashCalculatorHolder(vyr::ITracer* tracer, const HashIdList& catalogIds,
                                           const HashIdList& rawExternalIds)
    : tracer_(tracer), sets_{HashIdSet(std::begin(kContentIds), std::end(kContentIds)),
                             PrepareHashIds(tracer, catalogIds, kCatalogIds),
                             PrepareHashIds(tracer, rawExternalIds, kRawExternalIds)}
{
    VYR_TRACE_DEBUG(tracer_, "Created: " << sets_);
}

HashCalculatorHolder::HashCalculatorHolder(vyr::ITracer* tracer, const HashIdSets& sets) : tracer_(tracer), sets_(sets)
{
    VYR_TRACE_DEBUG(tracer_, "Copied: " << sets_);
}

bool HashCalculatorHolder::HasHashIds() const noexcept
{
    return !sets_.content.empty() || !sets_.catalog.empty() || !sets_.rawExternal.empty();
}

void HashCalculatorHolder::ExcludeAllHashes()
{
    sets_ = {};
    VYR_TRACE_DEBUG(tracer_, sets_);
}

void HashCalculatorHolder::ExcludeAllExternalHashes()
{
    // Must come before the call below, whose release step looks at all three sets: a calculator
    // wanted for the catalogue alone would otherwise stay.
    sets_.catalog.clear();
    ExcludeAllRawExternalHashes();
}

void HashCalculatorHolder::ExcludeAllRawExternalHashes()
{
    sets_.rawExternal.clear();
    ReleaseUnusedCalculators();
    VYR_TRACE_DEBUG(tracer_, sets_);
}

void HashCalculatorHolder::ExcludeAllContentHashes()
{
    sets_.content.clear();
    ReleaseUnusedCalculators();
    VYR_TRACE_DEBUG(tracer_, sets_);
}

vyr::result_t HashCalculatorHolder::ExcludeContentHash(HashClassId id)
{
    VYR_RETURN_IF_FAILED(tracer_, ExcludeHashId(id, kContentIds, sets_.content));
    VYR_TRACE_DEBUG(tracer_, "Excluded content hash " << id << ", ContentHashes=" << InBraces(sets_.content));
    return vyr::sOK;
}

vyr::result_t HashCalculatorHolder::ExcludeCatalogHash(HashClassId id)
{
    VYR_RETURN_IF_FAILED(tracer_, ExcludeHashId(id, kCatalogIds, sets_.catalog));
    VYR_TRACE_DEBUG(tracer_, "Excluded catalog hash " << id << ", CatalogHashes=" << InBraces(sets_.catalog));
    return vyr::sOK;
}

vyr::result_t HashCalculatorHolder::ExcludeRawExternalHash(HashClassId id)
{
    VYR_RETURN_IF_FAILED(tracer_, ExcludeHashId(id, kRawExternalIds, sets_.rawExternal));
    VYR_TRACE_DEBUG(tracer_,
                    "Excluded raw external hash " << id << ", RawExternalHashes=" << InBraces(sets_.rawExternal));
    return vyr::sOK;
}

// Never adds `id`: if it was excluded earlier, the content set ends up empty and the call still
// succeeds, as when Sha384 is selected from {Sha1, Sha256}. The other sets are untouched, so a
// Sha1 calculator survives while the catalogue set names Sha1.
vyr::result_t HashCalculatorHolder::ExcludeAllContentHashesExceptOne(HashClassId id)
{
    VYR_TRACE_DEBUG(tracer_, "Select Content hashes...");
    if (!Contains(kContentIds, id))
        VYR_RETURN(tracer_, ProviderResult::UnsupportedAlgorithm, "Unsupported hash " << id);

    std::erase_if(sets_.content, [id](HashClassId other) { return other != id; });
    VYR_TRACE_DEBUG(tracer_, (sets_.content.empty() ? "Select inactive hash " : "Selected hash ") << id);
    ReleaseUnusedCalculators();
    VYR_TRACE_DEBUG(tracer_, sets_);
    return vyr::sOK;
}

// Builds a new map on the side and stores it only when complete, so a failure leaves the earlier
// calculators in place. The whole content set with catalogue {Sha1, Sha256} and raw external
// {Sha256} makes eight ids but five calculators. A second successful call discards what the
// earlier calculators have hashed.
vyr::result_t HashCalculatorHolder::CreateHashCalculators()
{
    VYR_TRACE_DEBUG(tracer_, sets_);
    Calculators calculators;
    for (const HashIdSet* ids : {&sets_.content, &sets_.catalog, &sets_.rawExternal})
    {
        for (const HashClassId id : *ids)
        {
            auto& calculator = calculators[id];
            if (!calculator)
                VYR_RETURN_IF_FAILED(tracer_, CreateInternalObject(id, calculator.put()));
            // The factory reports an unknown id as success with a null pointer, so the result
            // alone does not reveal it.
            if (!calculator)
                VYR_RETURN(tracer_, ProviderResult::UnsupportedAlgorithm, "Unsupported hash " << id);
        }
    }

    if (calculators.empty())
        calculators_.reset();
    else
        calculators_ = std::move(calculators);
    return vyr::sOK;
}

vyr::result_t HashCalculatorHolder::HashNextBlock(vyr::ByteRange block)
{
    VYR_TRACE_DEBUG(tracer_, "Adding buffer to hash: bytes=" << block.size() << ", " << sets_);
    if (!calculators_)
        return CheckCalculators(!sets_.content.empty() || !sets_.catalog.empty());

    // If one update fails, the calculators earlier in the map have already taken the block;
    // feeding it again would hash it twice there.
    for (const auto& entry : *calculators_)
        VYR_RETURN_IF_FAILED(tracer_, entry.second->UpdateRange(block));
    return vyr::sOK;
}

vyr::result_t HashCalculatorHolder::HashValuesByTypes(const DigestsById& values)
{
    if (!calculators_)
    {
        VYR_PASS_IF_FAILED(CheckCalculators(HasHashIds()));
        VYR_TRACE_DEBUG(tracer_, "No active hashers");
        return vyr::sOK;
    }

    // A calculator with no entry in `values` is passed over without an error, and an entry with no
    // calculator is ignored.
    for (const auto& [id, calculator] : *calculators_)
    {
        if (const auto value = values.find(id); value != values.end())
            VYR_RETURN_IF_FAILED(tracer_, calculator->UpdateRange(value->second));
    }
    VYR_TRACE_DEBUG(tracer_, "Hashed values for " << calculators_->size() << " active hashers");
    return vyr::sOK;
}

vyr::result_t HashCalculatorHolder::GetHashValues(DigestsById& content, DigestsById& catalog, DigestsById& rawExternal)
{
    VYR_TRACE_DEBUG(tracer_, sets_);
    if (!calculators_)
        return CheckCalculators(HasHashIds());

    // Digests are gathered here first, so a failing Finalize leaves the three result maps
    // untouched.
    DigestsById digests;
    for (const auto& [id, calculator] : *calculators_)
    {
        HashValue value;
        VYR_RETURN_IF_FAILED(tracer_, calculator->Finalize(&value));
        digests.emplace(id, std::move(value.digest));
    }
    CopyDigests(sets_.content, digests, content);
    CopyDigests(sets_.catalog, digests, catalog);
    CopyDigests(sets_.rawExternal, digests, rawExternal);
    return vyr::sOK;
}

// The id leaves `active` before the release step, which decides by what the sets still hold. An id
// that is supported but no longer active gives sFalse and releases nothing.
vyr::result_t HashCalculatorHolder::ExcludeHashId(HashClassId id, SupportedIds supported, HashIdSet& active)
{
    if (!Contains(supported, id))
        VYR_RETURN(tracer_, ProviderResult::UnsupportedAlgorithm, "Trying to exclude unsupported hash " << id);
    if (active.erase(id) == 0)
        VYR_RETURN(tracer_, vyr::sFalse, "Trying to exclude an inactive hash " << id);

    ReleaseUnusedCalculators();
    return vyr::sOK;
}

void HashCalculatorHolder::ReleaseUnusedCalculators()
{
    if (!calculators_)
        return;
    // Once the last entry goes, the optional still holds a map, now empty: HasHashCalculators
    // stays true and later blocks run through an empty loop.
    std::erase_if(*calculators_, [this](const auto& entry) {
        const HashClassId id = entry.first;
        return !sets_.content.contains(id) && !sets_.catalog.contains(id) && !sets_.rawExternal.contains(id);
    });
}

vyr::result_t HashCalculatorHolder::CheckCalculators(bool required) const
{
    if (required && !calculators_)
        VYR_RETURN(tracer_, vyr::errInvalidState, "Hash calculators are required, but were not created!");
    return vyr::sOK;
}

vyr::intrusive_ptr<IProviderHashCalculator> MakeHashCalculator(HashClassId id)
{
    vyr::intrusive_ptr<IProviderHashCalculator> calculator;
    VYR_CHECK_EXPRESSION(CreateInternalObject(id, calculator.put()));
    VYR_CHECK(calculator, "Unsupported hash " << id);
    return calculator;
}

} // namespace filesystem_services::file_signature_verifier::detail
