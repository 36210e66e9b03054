/*
 * Keeps the state of one signature verification: the settings, the caller's result, the hashes
 * found so far and the flags that form the verdict. Hash selection narrows a holder to the digests
 * the verdict still calls for, and after the file has been read PutMissingHashes moves them into
 * the record. Provider codes become flags through one table, and flags become a comparable rank
 * through another, which decides between signatures and whether to go on. The remaining methods
 * copy, downgrade or clear a result, each touching a different part of it. The result belongs to
 * the caller and is written through pointers, where `result2` is the extended view of `result`.
 */
#include "signature_verification_data.h"

#include "hash_calculator_holder.h"
#include "hash_slots.h"

#include <vyr/framework.h>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

using enum VerificationResultFlag;

// One row of the verdict order: `bySystem` applies when CheckedBySystem is set, `own` otherwise.
// Row order matters, because flags with both Untrusted and Revoked stop at the Untrusted row and
// get 8, not 6.
struct Rank
{
    VerificationResultFlags flags;
    int own;
    int bySystem;
};

/// The first row whose flags are all set holds.
constexpr Rank kRanks[] = {
    {Trusted | Explicit, kHighestVerdictRank, 10}, {Trusted, 9, 7}, {Untrusted, 8, 2}, {Revoked, 6, 3}, {Expired, 5, 4},
};

struct Outcome
{
    vyr::result_t code;
    VerificationResultFlags flags;
};

// A code that matches replaces the whole set of flags, so each row has to list everything that
// should be set. Signed is part of a row only where the code implies that a signature is there.
constexpr Outcome kOutcomes[] = {
    {ProviderResult::TrustFailure, Failure},
    {ProviderResult::EncodingError, Signed | Invalid},
    {ProviderResult::CertificateInvalid, Signed | Failure | Invalid},
    {ProviderResult::Revoked, Signed | Revoked},
    {ProviderResult::Untrusted, Signed | Untrusted},
    {ProviderResult::NoCustomStatus, Signed | Untrusted},
    {ProviderResult::BadDigest, Signed | Failure | Untrusted},
    {ProviderResult::Expired, Signed | Expired},
    {ProviderResult::ExplicitlyDistrusted, Signed | Explicit | Untrusted},
    {ProviderResult::NotSigned, {}},
    {ProviderResult::UnknownError, Failure | Invalid},
    {ProviderResult::UnsupportedAlgorithm, Signed | Failure | Invalid | NotSupported},
    {ProviderResult::RevocationUnknown, Signed | Untrusted | CrlRetrievalSkipped},
};

// Pairs a set of digests with the name that the trace prints for it.
struct NamedDigests
{
    const char* name;
    DigestsById values = {};
};

} // namespace

// Trusted alone gives 9, but 7 together with CheckedBySystem, which is below the 8 of an Untrusted
// verdict reached without the system.
int GetVerdictRank(VerificationResultFlags flags) noexcept
{
    for (const Rank& rank : kRanks)
    {
        if (flags.HasAll(rank.flags))
            return flags.Has(CheckedBySystem) ? rank.bySystem : rank.own;
    }
    // Flags that fit no row, such as Signed with Invalid, still rank above having no flags at all.
    return flags.Empty() ? 0 : 1;
}

SignatureVerificationData::SignatureVerificationData(vyr::datetime::TimeValue time,
                                                     const VerificationSettings* callerSettings,
                                                     VerificationResult* callerResult,
                                                     crypto::crypto_provider::ICryptoProvider* provider)
    : cryptoProvider(provider)
{
    verificationTime = time;
    settings = callerSettings;
    result = callerResult;
    // Without settings both state flags keep their defaults.
    if (!settings)
        return;
    state.Set(StateFlag::EmbeddedSignatureHashSkipped, IsEmbeddedHashCalculationDisabled());
    state.Set(StateFlag::CertificateValidationSuppressed, HasSetting(VerificationFlag::DontValidateCertificates));
}

SignatureVerificationData::SignatureVerificationData(vyr::datetime::TimeValue time,
                                                     const VerificationSettings2* callerSettings,
                                                     VerificationResult2* callerResult,
                                                     crypto::crypto_provider::ICryptoProvider* provider)
    : SignatureVerificationData(time, static_cast<const VerificationSettings*>(callerSettings),
                                static_cast<VerificationResult*>(callerResult), provider)
{
    settings2 = callerSettings;
    result2 = callerResult;
    // The checker is optional, and so is each interface asked of it; the three members are set
    // only when there is a checker.
    if (vyr::IObject* const checker = GetChecker())
    {
        trustedCertificateProvider =
            vyr::TryQueryInterface<crypto::crypto_provider::ITrustedCertificateProvider>(checker);
        fileFormatSink = vyr::TryQueryInterface<crypto::signature_checking::ICertificateCheckerFileFormat>(checker);
        expirationTimeSink =
            vyr::TryQueryInterface<crypto::signature_checking::ICertificateCheckerSignatureExpirationTime>(checker);
    }
}

// Makes a record that shares the parent's settings, sinks, callback and state but reports into its
// own result. The parent's hashes, signature details and signed parts are not taken over, so the
// new record starts without them.
SignatureVerificationData::SignatureVerificationData(const SignatureVerificationData& parent,
                                                     VerificationResult2* ownResult)
    : trustedCertificateProvider(parent.trustedCertificateProvider), fileFormatSink(parent.fileFormatSink),
      expirationTimeSink(parent.expirationTimeSink), cryptoProvider(parent.cryptoProvider), state(parent.state),
      catalogueFieldCallback(parent.catalogueFieldCallback), signatureHints(parent.signatureHints)
{
    verificationTime = parent.verificationTime;
    settings = parent.settings;
    settings2 = parent.settings2;
    result = ownResult;
    result2 = ownResult;
    fileFormat = parent.fileFormat;
}

HashValue* SignatureVerificationData::GetContentHashSlot(FileHashType kind) noexcept
{
    const HashSlot* const slot = FindHashSlot(kind);
    // Catalogue and raw external kinds give null, as does a kind without a slot, so callers must
    // check the pointer.
    const bool isContent = slot && (slot->purpose == HashPurpose::Content || slot->purpose == HashPurpose::Marker);
    return isContent ? &(this->*slot->value) : nullptr;
}

bool SignatureVerificationData::IsRawExternalHashMissing() const noexcept
{
    // Without a raw external signature its hash is not needed, and therefore never counts as
    // missing.
    return !rawExternalSignature.empty() && rawExternalSha256.digest.empty();
}

bool SignatureVerificationData::AreRequiredHashesKnown(const std::set<FileHashType>& kinds) const noexcept
{
    for (const HashSlot& slot : kHashSlots)
    {
        // Only catalogue slots are looked at, so a kind in `kinds` that has no such slot does not
        // make the answer false. With an empty set only the raw external hash matters.
        if (slot.purpose == HashPurpose::Catalog && kinds.contains(slot.kind) && (this->*slot.value).digest.empty())
            return false;
    }
    return !IsRawExternalHashMissing();
}

void SignatureVerificationData::ExcludeKnownHashes(HashCalculatorHolder& holder) const
{
    for (const HashSlot& slot : kHashSlots)
    {
        // An empty digest means the hash is not known yet, so it stays in the holder. A filled
        // Marker slot matches none of the branches below, as there is nothing to exclude for it.
        if ((this->*slot.value).digest.empty())
            continue;
        if (slot.purpose == HashPurpose::Content)
            holder.ExcludeContentHash(slot.algorithm);
        else if (slot.purpose == HashPurpose::Catalog)
            holder.ExcludeCatalogHash(slot.algorithm);
        else if (slot.purpose == HashPurpose::RawExternal)
            holder.ExcludeRawExternalHash(slot.algorithm);
    }
}

// Narrows the holder by verdict, given that catalogue lookup is allowed and nothing is suppressed.
// A trusted signature needs its content hash only, an expired one needs the content hash and the
// external ones, and any other needs just the external ones.
vyr::result_t SignatureVerificationData::SelectHashHelper(HashCalculatorHolder& holder, vyr::ITracer* tracer)
{
    VYR_TRACE_BEGIN(tracer, Debug);
    const bool suppressed = IsEmbeddedSignatureFound() && IsCertificateValidationSuppressed();
    if (suppressed || (IsEmbeddedSignatureBroken() && IsCatalogLookupDisabled()))
    {
        VYR_TRACE_DEBUG(tracer, (suppressed ? "Embedded signature is found AND certificate verification is suppressed"
                                            : "Embedded signature is broken AND catalog verification is suppressed")
                                    << ", so hashes are not required");
        holder.ExcludeAllHashes();
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }

    // Compared with sOK and not tested for failure: sFalse means that SetResultByCode has already
    // written a verdict, and selection must stop there too.
    if (const vyr::result_t selected = SelectContentHashes(holder, tracer); selected != vyr::sOK)
        return selected;

    if (!IsTrusted() && !IsCatalogLookupDisabled())
    {
        VYR_TRACE_DEBUG(tracer, "Absent or untrusted embedded signature, so catalog/external hashes are required");
    }
    else
    {
        VYR_TRACE_DEBUG(tracer, "Embedded signature is trusted OR catalog verification is suppressed, "
                                "so catalog hashes are not required");
        holder.ExcludeAllExternalHashes();
    }
    VYR_RETURN_END(tracer, Debug, vyr::sOK);
}

// Returns sOK when the holder has been narrowed, sFalse when the verdict was settled instead, and
// otherwise the error itself.
vyr::result_t SignatureVerificationData::SelectContentHashes(HashCalculatorHolder& holder, vyr::ITracer* tracer)
{
    const auto needNone = [&](const char* reason) {
        VYR_TRACE_DEBUG(tracer, reason);
        holder.ExcludeAllContentHashes();
        return vyr::sOK;
    };

    // Expired is let through with Trusted, because an expired signature can still be compared with
    // the file's content.
    if (!IsTrusted() && !IsExpired())
        return needNone("Embedded signature is untrustable, so content hashes are not required");
    if (GetDeclaredHashType() == FileHashType::Empty)
        return needNone("Embedded signature is trusted OR expired, but content hash is not defined");
    if (GetDeclaredHashType() == FileHashType::Formal)
        return needNone("Embedded signature is trusted OR expired, but custom hash is defined");

    VYR_TRACE_DEBUG(tracer, "Embedded signature is trusted OR expired, so content hash is required");
    const std::uint32_t kind = signatureDetails.fileDigest.id;
    // The algorithm is looked up before the test for skipped hashing, so an unknown one settles
    // the verdict even when no content hash would be calculated.
    const HashClassId id = FindAlgorithmIdByHashType(crypto::signature_checking::ToDigestAlgorithm(FileHashType{kind}));
    if (id == HashClassId::None)
        VYR_RETURN_RESULT(tracer, SetResultByCode(ProviderResult::UnsupportedAlgorithm),
                          "unknown signature hash type: " << kind);
    if (IsEmbeddedSignatureHashSkipped())
        return needNone("Embedded hash calculation is suppressed, so content hashes are not required");

    // A failure listed in `kOutcomes` turns into flags and sFalse; any other code goes back to the
    // caller unchanged.
    if (const vyr::result_t narrowed = holder.ExcludeAllContentHashesExceptOne(id); vyr::FAILED(narrowed))
        VYR_RETURN_RESULT(tracer, SetResultByCode(narrowed));
    return vyr::sOK;
}

vyr::result_t SignatureVerificationData::PutMissingHashes(vyr::ITracer* tracer, HashCalculatorHolder& holder)
{
    NamedDigests content{"contentHashes"};
    NamedDigests catalog{"catalogHashes"};
    NamedDigests rawExternal{"rawExternalHashes"};
    VYR_RETURN_IF_FAILED(tracer, holder.GetHashValues(content.values, catalog.values, rawExternal.values));

    for (const HashSlot& slot : kHashSlots)
    {
        // Purposes other than Catalog and RawExternal, Marker included, are looked up among the
        // content digests.
        const NamedDigests& digests = slot.purpose == HashPurpose::Catalog       ? catalog
                                      : slot.purpose == HashPurpose::RawExternal ? rawExternal
                                                                                 : content;
        const auto digest = digests.values.find(slot.algorithm);
        // A slot that already has a digest is never overwritten, and an algorithm the holder did
        // not calculate leaves its slot empty.
        if (digest == digests.values.end() || !(this->*slot.value).digest.empty())
            continue;
        FillHashSlot(*this, slot, digest->second);
        VYR_TRACE_DEBUG(tracer, "Put missing hash " << slot.algorithm << " for " << digests.name);
    }
    return vyr::sOK;
}

vyr::result_t SignatureVerificationData::SetResultByCode(vyr::result_t code) noexcept
{
    for (const Outcome& outcome : kOutcomes)
    {
        if (outcome.code != code)
            continue;
        // Assigns rather than adds, so flags from an earlier step do not survive.
        Flags() = outcome.flags;
        return vyr::sFalse;
    }
    return code;
}

void SignatureVerificationData::ReduceVerdictTtl(std::uint32_t ttl) noexcept
{
    // The lifetime can only shrink, and 0 in the result means that none is set yet. Calls with
    // 600, 300 and 900 leave 600, 300 and 300; a `ttl` of 0 is ignored.
    if (ttl != 0 && result2 && (result2->verdictLifetime == 0 || result2->verdictLifetime > ttl))
        result2->verdictLifetime = ttl;
}

bool SignatureVerificationData::IsVerdictLowerThan(const SignatureVerificationData& other) const noexcept
{
    const int rank = GetVerdictRank(Flags());
    const int otherRank = GetVerdictRank(other.Flags());
    if (rank != otherRank)
        return rank < otherRank;
    // Breaks a tie in rank: the verdict whose revocation list retrieval was skipped is the lower
    // one. If both or neither skipped it, the answer is false in both directions.
    return Flags().Has(CrlRetrievalSkipped) && !other.Flags().Has(CrlRetrievalSkipped);
}

bool SignatureVerificationData::IsFurtherVerificationNeeded() const noexcept
{
    // With certificate validation suppressed no trust is to be established, so finding a signature
    // is enough to stop.
    if (IsCertificateValidationSuppressed())
        return !IsSigned();
    // Hints keep the verification going even after the highest rank has been reached.
    return signatureHints || GetVerdictRank(Flags()) != kHighestVerdictRank;
}

void SignatureVerificationData::CopyResultFrom(const SignatureVerificationData& other)
{
    // Two records can report into the same result, and then there is nothing to copy. If the
    // pointers differ, both must be non-null.
    if (result == other.result)
        return;
    // If either side lacks the extended result, only the basic part is copied, and the extended
    // fields of this record stay as they were.
    if (result2 && other.result2)
        *result2 = *other.result2;
    else
        *result = *other.result;
}

void SignatureVerificationData::TakeResultFrom(const SignatureVerificationData& other)
{
    // Saved first because the copy overwrites it. The record's own hint wins if it has a type;
    // otherwise the other record's hint stays.
    HashValue ownHint = result->hashHint;
    CopyResultFrom(other);
    signatureDetails = other.signatureDetails;
    signedParts = other.signedParts;
    if (FileHashType{ownHint.id} != FileHashType::Empty)
        result->hashHint = std::move(ownHint);
}

// Turns Signed | Trusted | Explicit into Signed | Failure | Untrusted. Flags not named here, such
// as Signed or Revoked, are kept.
void SignatureVerificationData::MarkTampered() noexcept
{
    Flags()
        .Clear(ResultFlag::Trusted | ResultFlag::Explicit | ResultFlag::Expired | ResultFlag::CounterSignatureUsed)
        .Set(ResultFlag::Failure | ResultFlag::Untrusted);
}

// Clears the flags and the times that belong to a verdict, but leaves the hash hint and the
// signature details alone. `result` must not be null.
void SignatureVerificationData::ClearVerdict() noexcept
{
    Flags() = {};
    result->signatureInfo.signingTime = {};
    if (!result2)
        return;
    result2->validFrom = {};
    result2->validTo = {};
}

// Unlike ClearVerdict, drops the signature's content and signed parts and leaves the times. Other
// fields of `signatureDetails`, such as the file digest, remain.
void SignatureVerificationData::ForgetSignature() noexcept
{
    Flags() = {};
    signatureDetails.content.clear();
    signedParts = {};
}

void SignatureVerificationData::ResetResult()
{
    // Resetting the extended result covers the basic part as well, so one branch is enough. A
    // record without any result is left as it is.
    if (result2)
        *result2 = {};
    else if (result)
        *result = {};
}

// Prepares the record for another run with the same settings, time and sinks. The state is
// replaced as a whole, so the flags that the constructor derived from the settings last only if
// `newState` contains them.
void SignatureVerificationData::ResetResults(StateFlags newState)
{
    ResetResult();
    state = newState;
    // The cast limits the assignment to the hash slots in the base, so the other members are
    // untouched by it.
    static_cast<FileHashes&>(*this) = {};
    signatureDetails = {};
    signedParts = {};
    uncoveredRoom.Clear();
}

} // namespace filesystem_services::file_signature_verifier::detail
