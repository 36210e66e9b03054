#include "unchanged_state.h"

#include <crypto/crypto_provider/canonical_public_key.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::signature_checking::internal {
namespace {

using crypto_provider::ICertificateChecker2;

/// Turns a hint back into the question that it answered.
class CertificateStatusHelper
{
public:
    /// Throws when the hint's identifier is cut short.
    CertificateStatusHelper(vyr::ITracer* tracer, const CertificateHint& hint)
        : tracer_(tracer), id_(DeserializeCertificateId(hint.serializedCertificateId)), hint_(hint)
    {}

    /// False for an identifier that cannot be used. The query's bytes belong to this object.
    bool Convert(CertificateCheckInfo& query) const
    {
        query.certificateType = hint_.certificateType;
        query.notAfter = hint_.certificateEndDate;
        query.signingTime = hint_.certificateSigningTime;
        switch (id_.kind)
        {
        case CertificateIdKind::Thumbprint:
            query.thumbprintHashType = HashType{id_.type};
            query.certificateThumbprint = id_.value;
            return IsSha1Thumbprint();
        case CertificateIdKind::PublicKey:
            query.publicKeyType = PublicKeyType{id_.type};
            query.certificatePublicKey = id_.value;
            return IsInTheFormCompared();
        }
        VYR_TRACE_ERROR(tracer_,
                        "Unexpected id value: " << vyr::text::format_hex8(static_cast<std::uint32_t>(id_.kind)));
        return false;
    }

    bool NamesKey() const noexcept { return id_.kind == CertificateIdKind::PublicKey; }

private:
    /// A state written before keys were compared in one form may name a key as its certificate brought it, which a
    /// record of the key made since would not find. Without its curve an EC point is in that form when uncompressed.
    bool IsInTheFormCompared() const
    {
        const PublicKeyType type{id_.type};
        const bool compared = type == PublicKeyType::Ecdsa
                                  ? !id_.value.empty() && id_.value.front() == POINT_CONVERSION_UNCOMPRESSED
                                  : crypto_provider::CanonicalPublicKey(type, {}, id_.value) == id_.value;
        if (!compared)
            VYR_TRACE_INFO(tracer_, "The key of a hint is not in the form in which keys are compared.");
        return compared;
    }

    bool IsSha1Thumbprint() const
    {
        if (HashType{id_.type} != HashType::Sha1)
            VYR_TRACE_ERROR(tracer_, "Invalid thumbprint type :" << vyr::text::format_hex8(id_.type));
        else if (id_.value.size() != GetDigestSize(HashType::Sha1))
            VYR_TRACE_ERROR(tracer_, "Invalid thumbprint size: " << id_.value.size());
        else
            return true;
        return false;
    }

    vyr::ITracer* const tracer_;
    const CertificateId id_;
    const CertificateHint& hint_;
};

/// A key's hint that the database gave is asked of the database alone: verification asks the cloud about a
/// certificate by its thumbprint, never by its key. So is every hint of a timestamp's chain: its hints are kept so that
/// a change of the database ends the time that the timestamp vouched for, and a look at the hints never asked the cloud
/// or the system store about that chain. One that the database did not give holds while there is no record of it, or no
/// database.
bool IsHintConfirmed(vyr::ITracer* tracer, ICertificateChecker2& checker, ICertificateCheckerInfo& checkerInfo,
                     const CertificateHint& hint)
{
    const CertificateStatusHelper helper(tracer, hint);
    CertificateCheckInfo query;
    if (!helper.Convert(query))
        return false;

    const bool fromDatabase = hint.certificateStatusSource == CertificateStatusSource::CertDb;
    const bool databaseAlone = (fromDatabase && helper.NamesKey()) || hint.chainType == ChainType::Timestamp;
    CertificateStatusResult answer;
    const vyr::result_t result = databaseAlone ? checkerInfo.GetStatusFromDatabase(&query, &answer)
                                               : checker.GetCertificateStatus(&query, &answer);
    if (databaseAlone && !fromDatabase && vyr::SUCCEEDED(result))
        return result == vyr::sFalse || answer == CertificateStatusResult{};
    if (vyr::FAILED(result) || result == vyr::sFalse)
    {
        VYR_TRACE_ERROR(tracer, "invalid get certificate status: " << vyr::FormatResult(result));
        return false;
    }
    if (answer.result != hint.certificateStatus || answer.certificateEndDate != hint.certificateEndDate ||
        answer.certificateFlags != hint.certificateFlags)
        return false;
    // Only a record names a verdict source, and which one is the hint's own.
    if (databaseAlone)
        return (answer.verdictSource != VerdictSource::None) == (hint.verdictSource != VerdictSource::None);

    CertificateStatusSource source = CertificateStatusSource::NotFound;
    if (const vyr::result_t last = checkerInfo.GetLastCertificateStatusSourceType(&source); vyr::FAILED(last))
    {
        VYR_TRACE_ERROR(tracer, "invalid get last certificate status source type: " << vyr::FormatResult(last));
        return false;
    }
    return source == hint.certificateStatusSource;
}

/// A state written before the statuses of its timestamps' chains became hints has none of them, and so knows nothing of
/// the authority that vouched for its time, which a new database may distrust.
bool KnowsItsTimestampsAuthority(const ExtendedSignatureInfo& state) noexcept
{
    return !state.trustFlags.Has(VerificationResultFlag::CounterSignatureUsed) ||
           std::any_of(state.primaryHints.begin(), state.primaryHints.end(),
                       [](const CertificateHint& hint) { return hint.chainType == ChainType::Timestamp; });
}

bool HasDatabaseChanged(vyr::ITracer* tracer, const char* name, std::uint64_t current, std::uint64_t expected)
{
    if (current != expected)
        VYR_TRACE_INFO(tracer,
                       name << " changed. Current: " << TimeValue(current) << ", Expected: " << TimeValue(expected));
    return current != expected;
}

} // namespace

vyr::result_t IsEverythingUnchanged(vyr::ITracer* tracer, ICertificateCheckerInfo& checkerInfo, bool cloudFlagsChanged,
                                    const Circumstances& current, const ExtendedSignatureInfo& previous,
                                    bool& everythingUnchanged)
try
{
    VYR_TRACE_BEGIN(tracer, Debug);
    if (HasDatabaseChanged(tracer, "RootCertDB", current.rootCertBaseVersion, previous.rootCertBaseVersion))
    {
        everythingUnchanged = false;
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }

    const bool certDbChanged = HasDatabaseChanged(tracer, "CertDB", current.baseVersion, previous.baseVersion);
    if (!certDbChanged && !cloudFlagsChanged && current.now <= previous.recheckDate)
    {
        VYR_TRACE_INFO(tracer, "Recheck date is not expired for verdict, so treat as 'everything is unchanged'.");
        everythingUnchanged = true;
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }

    if (certDbChanged && !KnowsItsTimestampsAuthority(previous))
    {
        VYR_TRACE_INFO(tracer, "The state has no hints of its timestamp's chain.");
        everythingUnchanged = false;
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }

    vyr::intrusive_ptr<ICertificateChecker2> checker;
    VYR_RETURN_IF_FAILED(tracer, vyr::QueryInterface(&checkerInfo, checker.put()),
                         "checker object doesn't support ICertificateChecker2 interface");
    everythingUnchanged =
        std::all_of(previous.primaryHints.begin(), previous.primaryHints.end(), [&](const CertificateHint& hint) {
            // The database is asked first, so what it said stands for as long as it does; about a timestamp's chain
            // it alone is asked.
            const bool askedOfTheDatabase = hint.certificateStatusSource == CertificateStatusSource::CertDb ||
                                            hint.chainType == ChainType::Timestamp;
            return (askedOfTheDatabase && !certDbChanged) || IsHintConfirmed(tracer, *checker, checkerInfo, hint);
        });
    VYR_RETURN_END(tracer, Debug, vyr::sOK);
}
VYR_CATCH_ALL(tracer)

} // namespace crypto::signature_checking::internal
