/*
 * Moves certificate statuses between the records of a check and the hints of a stored state. The
 * records of a check become primary hints; cloud answers that those do not already hold become
 * shadow hints, topped up from the previous state. Shadow hints take the finished primary hints as
 * input, so the primary ones must be made first. In the other direction, CollectWexHints gathers
 * the cloud's part of both lists and ConvertHintsToStatuses turns hints back into records.
 */
#include "certificate_hints.h"

#include <vyr/hash.h>

#include <algorithm>
#include <set>

namespace crypto::signature_checking::internal {
namespace {

bool IsFromWex(const CertificateHint& hint) noexcept
{
    return hint.certificateStatusSource == CertificateStatusSource::Wex;
}

/// The certificates that `hints` speak of. A stored state may hold any number of hints, so they are looked up, not
/// searched one by one.
using CertificateIds = std::set<vyr::Bytes, vyr::BytesLess>;

void CarryOverWexHints(const CertificateHints& oldHints, CertificateIds& ids, CertificateHints& hints)
{
    for (const CertificateHint& old : oldHints)
    {
        // insert reports false for an identifier already present, so an older answer never
        // displaces a newer one or one carried over before it.
        if (IsFromWex(old) && ids.insert(old.serializedCertificateId).second)
            hints.push_back(old);
    }
}

void AppendHint(ExtendedCertificateStatusResult& record, CertificateHints& hints)
{
    hints.push_back({
        .serializedCertificateId = std::move(record.serializedCertificateId),
        .certificateSigningTime = record.certificateSigningTime,
        .certificateStatusSource = record.certificateStatusSource,
        .chainType = record.chainType,
        .certificateType = record.certificateType,
        .certificateFlags = record.status.certificateFlags,
        .certificateStatus = record.status.result,
        .ttl = record.status.ttl,
        .certificateEndDate = record.status.certificateEndDate,
        .verdictSource = record.status.verdictSource,
    });
}

} // namespace

CertificateHints ConvertStatusesToHints(CertificateStatuses statuses, std::size_t capacity)
{
    CertificateHints hints;
    hints.reserve(std::max<std::size_t>(capacity, statuses.size()));
    for (ExtendedCertificateStatusResult& record : statuses)
    {
        if (record.chainType == ChainType::Content)
            AppendHint(record, hints);
    }
    return hints;
}

CertificateHints MakePrimaryHints(CertificateStatuses statuses)
{
    // This call works on a copy, so the identifiers of the timestamp records are still here to be
    // moved out below. It reserves room for all statuses, which covers those records too.
    CertificateHints hints = ConvertStatusesToHints(statuses);
    for (ExtendedCertificateStatusResult& record : statuses)
    {
        if (record.chainType == ChainType::Timestamp)
            AppendHint(record, hints);
    }
    return hints;
}

CertificateStatuses ConvertHintsToStatuses(CertificateHints hints)
{
    CertificateStatuses statuses;
    statuses.reserve(hints.size());
    for (CertificateHint& hint : hints)
    {
        statuses.push_back({
            .status = {hint.certificateStatus, hint.ttl, hint.certificateEndDate, hint.verdictSource,
                       hint.certificateFlags},
            .serializedCertificateId = std::move(hint.serializedCertificateId),
            .certificateSigningTime = hint.certificateSigningTime,
            .certificateStatusSource = hint.certificateStatusSource,
            .chainType = hint.chainType,
            .certificateType = hint.certificateType,
        });
    }
    return statuses;
}

CertificateHints MakeShadowHints(CertificateStatuses cloudStatuses, const ExtendedSignatureInfo& previous,
                                 const CertificateHints& primaryHints)
{
    // Summed before the move below empties cloudStatuses.
    const std::size_t capacity = cloudStatuses.size() + previous.primaryHints.size() + previous.shadowHints.size();
    CertificateHints hints = ConvertStatusesToHints(std::move(cloudStatuses), capacity);
    CertificateIds ids;
    for (const CertificateHint& hint : hints)
        ids.insert(hint.serializedCertificateId);
    // The first to claim an identifier wins, so a primary hint goes before a shadow one about the
    // same certificate.
    CarryOverWexHints(previous.primaryHints, ids, hints);
    CarryOverWexHints(previous.shadowHints, ids, hints);
    // Pruned only after the carry-over: a new Unknown has by then claimed its identifier, so an
    // older answer about that certificate stays out too. The comparison covers every field, so a
    // hint that differs from a primary one in ttl alone is kept.
    erase_if(hints, [&](const CertificateHint& hint) {
        return hint.certificateStatus == CertificateStatus::Unknown ||
               std::find(primaryHints.begin(), primaryHints.end(), hint) != primaryHints.end();
    });
    return hints;
}

CertificateHints CollectWexHints(const ExtendedSignatureInfo& info)
{
    CertificateHints hints;
    hints.reserve(info.shadowHints.size() + info.primaryHints.size());
    // Shadow hints come first, so that a primary one about the same certificate is the later and
    // holds.
    hints.append(info.shadowHints);
    std::copy_if(info.primaryHints.begin(), info.primaryHints.end(), std::back_inserter(hints), IsFromWex);
    return hints;
}

} // namespace crypto::signature_checking::internal
