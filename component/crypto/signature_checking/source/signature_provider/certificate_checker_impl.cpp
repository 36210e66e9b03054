#include "certificate_checker_impl.h"

#include "details/printers.h"
#include "wex_status_lookup.h"

#include <crypto/signature_checking/certificate_checker_sinks.h>
#include <vyr/framework.h>
#include <vyr/hash.h>

#include <set>

namespace crypto::signature_checking::internal {
namespace {

using crypto_provider::ICertificateChecker;
using crypto_provider::ICertificateChecker2;
using crypto_provider::ITrustedCertificateProvider;
using crypto_provider::ShortCertificateStatus;
using vyr::text::hex_bytes;
using OptionalStatus = std::optional<ExtendedCertificateStatusResult>;

CertificateStatus ConvertLocalStatus(cdb2::LocalStatus status) noexcept
{
    switch (status)
    {
    case cdb2::LocalStatus::Untrusted:
        return CertificateStatus::Untrusted;
    case cdb2::LocalStatus::Trusted:
        return CertificateStatus::Trusted;
    case cdb2::LocalStatus::ExplicitlyTrusted:
        return CertificateStatus::ExplicitlyTrusted;
    }
    return CertificateStatus::Unknown;
}

CertificateStatusResult ConvertLocalCertificateStatus(const cdb2::LocalCertificateStatus& local,
                                                      VerdictSource source) noexcept
{
    return {ConvertLocalStatus(local.status), local.ttl, local.certificateEndDate, source,
            CertificateFlags(local.certificateFlags)};
}

cdb2::CertificateThumbprint GetThumbprint(const CertificateCheckInfo& query) noexcept
{
    return {query.thumbprintHashType, query.certificateThumbprint};
}

cdb2::CertificatePublicKey GetPublicKey(const CertificateCheckInfo& query) noexcept
{
    return {static_cast<std::uint32_t>(query.publicKeyType), query.certificatePublicKey};
}

/// The database's answer for a key it holds no record of. It says nothing, and unlike a record it names no verdict
/// source.
ExtendedCertificateStatusResult MakeNoKeyRecord(const CertificateCheckInfo& query)
{
    return MakeStatusRecord(query, CertificateStatusSource::CertDb, {});
}

/// The database's distrust of a key, reported as a verdict on the certificate, which the verifier does not disregard
/// as one on a bare key.
ExtendedCertificateStatusResult AsCertificateVerdict(ExtendedCertificateStatusResult keyDistrust) noexcept
{
    keyDistrust.status.verdictSource = VerdictSource::Thumbprint;
    return keyDistrust;
}

/// What the sources say of one certificate, each with its own dates.
struct SourceAnswers
{
    /// The database's record of the certificate itself, or of the bare key that the question names.
    OptionalStatus own;
    /// The database's distrust of the certificate's key, which every certificate with that key shares. A key vouches
    /// for no certificate, so this is all that its record may say of one.
    OptionalStatus keyDistrust;
    /// The cloud's answer, or else the system store's.
    OptionalStatus other;
};

/// When a distrust begins; zero for one that holds at every time, which comes before every date.
TimeValue DistrustBegins(const ExtendedCertificateStatusResult& distrust) noexcept
{
    return distrust.status.certificateEndDate;
}

bool IsDistrust(const OptionalStatus& answer) noexcept
{
    return answer && answer->status.result == CertificateStatus::Untrusted;
}

bool IsTrust(const OptionalStatus& answer) noexcept
{
    return answer && IsTrusted(answer->status.result);
}

bool IsUndatedDistrust(const OptionalStatus& answer) noexcept
{
    return IsDistrust(answer) && DistrustBegins(*answer) == TimeValue();
}

/// Whether the database has decided, so that the cloud and the system store are not asked: by a record of the
/// certificate's own, even one that says nothing, unless it only distrusts the certificate from a date, or by a
/// distrust of its key at every time. A distrust that begins on a date only limits what the others say.
bool IsSettledByTheDatabase(const SourceAnswers& answers) noexcept
{
    return (answers.own && !(IsDistrust(answers.own) && !IsUndatedDistrust(answers.own))) ||
           IsUndatedDistrust(answers.keyDistrust);
}

/// Trust ends, and distrust begins, at the earlier date. The answer is one for every signing time, since it is kept for
/// the other signatures of the file and in its hints, so what was signed before stays as the trusting source has it;
/// in a timestamp's chain the distrust is the answer once it has begun.
ExtendedCertificateStatusResult LimitByDistrust(ExtendedCertificateStatusResult trust,
                                                const ExtendedCertificateStatusResult& distrust) noexcept
{
    CertificateStatusResult& status = trust.status;
    const TimeValue begins = DistrustBegins(distrust);
    if (status.certificateEndDate == TimeValue() || begins < status.certificateEndDate)
        status.certificateEndDate = begins;
    trust.laterDistrust = distrust.status;
    return trust;
}

/// The one rule by which a certificate's status follows from all that its sources say. A distrust holds from the
/// earliest date that any of them gives it, and one without a date holds whatever the others say; trust holds until
/// the earliest distrust begins. Of distrusts that begin together the certificate's own record comes first, then its
/// key's, then the others, so neither the order of the lines of a list nor that of the questions changes the answer.
OptionalStatus DecideStatus(SourceAnswers answers)
{
    if (IsSettledByTheDatabase(answers))
        answers.other.reset();

    OptionalStatus* distrust = nullptr;
    for (OptionalStatus* answer : {&answers.own, &answers.keyDistrust, &answers.other})
    {
        if (IsDistrust(*answer) && (!distrust || DistrustBegins(**answer) < DistrustBegins(**distrust)))
            distrust = answer;
    }
    OptionalStatus* const trust = IsTrust(answers.own)     ? &answers.own
                                  : IsTrust(answers.other) ? &answers.other
                                                           : nullptr;
    if (distrust && (!trust || IsUndatedDistrust(*distrust)))
        return std::move(*distrust);
    if (trust)
        return distrust ? LimitByDistrust(std::move(**trust), **distrust) : std::move(*trust);
    return answers.own ? std::move(answers.own) : std::move(answers.other);
}

/// A certificate met in a content chain counts as one of it, since only the cloud's answers about content chains are
/// carried over in a state's shadow hints.
ChainType MergeChainTypes(ChainType earlier, ChainType later) noexcept
{
    return later == ChainType::Content ? later : earlier;
}

class CertificateCheckerImpl
    : public vyr::Implements<ICertificateCheckerInfo, ICertificateChecker, ICertificateChecker2,
                             ITrustedCertificateProvider, ICertificateCheckerFileFormat,
                             ICertificateCheckerSignatureExpirationTime>
{
public:
    CertificateCheckerImpl(CheckServices services, StatusCaches caches, FileFormat fileFormat)
        : services_(std::move(services)), tracer_(services_.tracer), caches_(std::move(caches)), fileFormat_(fileFormat)
    {}

    vyr::result_t GetCertificateStatus(const CertificateCheckInfo* query, CertificateStatusResult* answer) override;
    vyr::result_t GetCertificateStatus(const CertificateCheckInfo* query, ShortCertificateStatus* answer) override;
    vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::ByteRange>* parents) override;
    vyr::result_t GetLastCertificateStatusSourceType(CertificateStatusSource* source) override;

    vyr::result_t GetFileFormat(FileFormat* format) override
    {
        *format = fileFormat_;
        return vyr::sOK;
    }

    vyr::result_t SetFileFormat(FileFormat format) override
    {
        fileFormat_ = format;
        return vyr::sOK;
    }

    vyr::result_t GetSignatureExpirationTime(TimeValue* time) override
    {
        *time = signatureExpirationTime_;
        return vyr::sOK;
    }

    vyr::result_t GetKeyStatusFromDatabase(const CertificateCheckInfo* query, CertificateStatusResult* answer) override;
    vyr::result_t GetStatusFromDatabase(const CertificateCheckInfo* query, CertificateStatusResult* answer) override;

    vyr::result_t SetSignatureExpirationTime(TimeValue time) override
    {
        signatureExpirationTime_ = time;
        return vyr::sOK;
    }

private:
    vyr::result_t InternalGetCertificateStatus(const CertificateCheckInfo& query, CertificateStatusResult& answer);
    bool NeedsCloud(const ExtendedCertificateStatusResult& cached, const CertificateCheckInfo& query) const;
    vyr::result_t AnswerFromCache(const ExtendedCertificateStatusResult& cached, const CertificateCheckInfo& query,
                                  CertificateStatusResult& answer) const;
    ExtendedCertificateStatusResult AskSources(const CertificateCheckInfo& query, const OptionalStatus& earlier) const;
    SourceAnswers GetStatusFromCertDb(const CertificateCheckInfo& query) const;
    /// The cloud's, or else the system store's.
    OptionalStatus GetStatusFromOtherSources(const CertificateCheckInfo& query) const;
    void RecordKeyStatus(const CertificateCheckInfo& query, const CertificateCheckInfo& byKey,
                         const OptionalStatus& keyStatus) const;
    static OptionalStatus GetStatusByPublicKey(cdb2::ILocalCertificatesStore& store, const CertificateCheckInfo& query,
                                               VerdictSource source);
    OptionalStatus GetCertificateStatusFromSystemStore(const CertificateCheckInfo& query) const;
    /// Whether a distrust that begins at `begins` is in force now; without a clock, always.
    bool HasBegun(TimeValue begins) const;
    const CertificateStatusResult& AnswerFor(const ExtendedCertificateStatusResult& record, ChainType chainType) const;
    vyr::result_t OfferToStatistics(CertificateStatus status, const CertificateCheckInfo& query);
    void SendStatusStatistics(CertificateStatus status, const CertificateCheckInfo& query) const;

    const CheckServices services_;
    vyr::ITracer* const tracer_;
    const StatusCaches caches_;
    FileFormat fileFormat_;
    TimeValue signatureExpirationTime_;
    std::optional<CertificateStatusSource> lastStatusSource_;
    std::set<vyr::Bytes, vyr::BytesLess> reportedKeys_;
};

vyr::result_t CertificateCheckerImpl::GetCertificateStatus(const CertificateCheckInfo* query,
                                                           CertificateStatusResult* answer)
try
{
    VYR_TRACE_DEBUG(tracer_, *query);
    VYR_RETURN_IF_FAILED(tracer_, InternalGetCertificateStatus(*query, *answer));
    return OfferToStatistics(answer->result, *query);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateCheckerImpl::GetCertificateStatus(const CertificateCheckInfo* query,
                                                           ShortCertificateStatus* answer)
{
    CertificateStatusResult full;
    const vyr::result_t result = GetCertificateStatus(query, &full);
    if (vyr::SUCCEEDED(result))
        *answer = {full.result, full.ttl, full.certificateEndDate, full.verdictSource};
    return result;
}

vyr::result_t CertificateCheckerImpl::FindParentCertificates(vyr::ByteRange child,
                                                             vyr::vector_t<vyr::ByteRange>* parents)
try
{
    if (!services_.localRootCertificatesStore)
        return vyr::sFalse;
    VYR_RETURN_IF_FAILED(tracer_, services_.localRootCertificatesStore->FindParentCertificates(child, *parents),
                         "Failed to find certificate");
    VYR_TRACE_DEBUG(tracer_, parents->size() << " root certificates found");
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateCheckerImpl::GetLastCertificateStatusSourceType(CertificateStatusSource* source)
{
    if (!lastStatusSource_)
    {
        VYR_TRACE_ERROR(tracer_, "request of last verdict source type which doesn't exist");
        return vyr::errNotFound;
    }
    *source = *lastStatusSource_;
    return vyr::sOK;
}

vyr::result_t CertificateCheckerImpl::GetKeyStatusFromDatabase(const CertificateCheckInfo* query,
                                                               CertificateStatusResult* answer)
try
{
    cdb2::ILocalCertificatesStore* const store = services_.localCertificatesStore.get();
    if (!store)
        return vyr::sFalse;
    *answer = GetStatusByPublicKey(*store, *query, VerdictSource::PublicKey).value_or(MakeNoKeyRecord(*query)).status;
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateCheckerImpl::GetStatusFromDatabase(const CertificateCheckInfo* query,
                                                            CertificateStatusResult* answer)
try
{
    if (GetCertificateIdKind(*query) == CertificateIdKind::PublicKey)
        return GetKeyStatusFromDatabase(query, answer);
    cdb2::ILocalCertificatesStore* const store = services_.localCertificatesStore.get();
    if (!store)
        return vyr::sFalse;
    cdb2::LocalCertificateStatus local;
    *answer = vyr::SUCCEEDED(store->GetStatus(GetThumbprint(*query), local))
                  ? ConvertLocalCertificateStatus(local, VerdictSource::Thumbprint)
                  : CertificateStatusResult{};
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateCheckerImpl::InternalGetCertificateStatus(const CertificateCheckInfo& query,
                                                                   CertificateStatusResult& answer)
{
    const vyr::ByteRange key = GetCertificateKey(query);
    const ExtendedCertificateStatusResult* cached = nullptr;
    if (const vyr::result_t found = caches_.statusCache->Find(key, &cached); found != vyr::errNotFound)
        VYR_RETURN_IF_FAILED(tracer_, found);
    // A look at a stored hint asks by the thumbprint alone, and the verification that follows it shares this cache.
    OptionalStatus earlier;
    if (cached && !NeedsCloud(*cached, query))
    {
        if (!cached->askedWithoutKey || query.certificatePublicKey.empty())
            return AnswerFromCache(*cached, query, answer);
        earlier = *cached;
    }

    const ChainType chainType = cached ? MergeChainTypes(cached->chainType, query.chainType) : query.chainType;
    ExtendedCertificateStatusResult record = AskSources(query, earlier);
    record.chainType = chainType;
    record.certificateType = query.certificateType;
    record.askedWithoutKey =
        GetCertificateIdKind(query) == CertificateIdKind::Thumbprint && query.certificatePublicKey.empty();
    VYR_RETURN_IF_FAILED(tracer_, caches_.statusCache->Set(vyr::ToBytes(key), record));
    VYR_TRACE_INFO(tracer_, "Set cache item '" << hex_bytes(key) << "'. Value=" << record);

    lastStatusSource_ = record.certificateStatusSource;
    answer = AnswerFor(record, query.chainType);
    return vyr::sOK;
}

/// Whether `cached` answers another question than the one that `query` would put to the cloud.
bool CertificateCheckerImpl::NeedsCloud(const ExtendedCertificateStatusResult& cached,
                                        const CertificateCheckInfo& query) const
{
    if (!services_.wexCertificatesStore || query.certificateType != CertificateType::End)
        return false;

    // The hint of a certificate that was not found has no signing time, so its re-check learns only today's status.
    if (cached.certificateStatusSource == CertificateStatusSource::Wex)
        return cached.certificateSigningTime == TimeValue() && query.signingTime != TimeValue();

    // Issuers are not asked about, so a signer could hide by first appearing as one in another signature.
    return cached.certificateStatusSource != CertificateStatusSource::CertDb &&
           cached.certificateType != CertificateType::End;
}

vyr::result_t CertificateCheckerImpl::AnswerFromCache(const ExtendedCertificateStatusResult& cached,
                                                      const CertificateCheckInfo& query,
                                                      CertificateStatusResult& answer) const
{
    const vyr::ByteRange key = GetCertificateKey(query);
    if (cached.status.result == CertificateStatus::Unknown)
        VYR_TRACE_INFO(tracer_, "Found '" << hex_bytes(key) << "' in cache with status Unknown.");
    else
        VYR_TRACE_INFO(tracer_, "Found '" << hex_bytes(key) << "' in cache. Value=" << cached);

    if (const ChainType chainType = MergeChainTypes(cached.chainType, query.chainType); chainType != cached.chainType)
    {
        ExtendedCertificateStatusResult record = cached;
        record.chainType = chainType;
        VYR_RETURN_IF_FAILED(tracer_, caches_.statusCache->Set(vyr::ToBytes(key), std::move(record)));
        // The hint of the key stands beside that of the certificate.
        const ExtendedCertificateStatusResult* byKey = nullptr;
        if (!query.certificatePublicKey.empty() && key.size() != query.certificatePublicKey.size() &&
            vyr::SUCCEEDED(caches_.statusCache->Find(query.certificatePublicKey, &byKey)) && byKey &&
            byKey->chainType != chainType)
        {
            ExtendedCertificateStatusResult upgraded = *byKey;
            upgraded.chainType = chainType;
            VYR_RETURN_IF_FAILED(
                tracer_, caches_.statusCache->Set(vyr::ToBytes(query.certificatePublicKey), std::move(upgraded)));
        }
    }
    answer = AnswerFor(cached, query.chainType);
    VYR_RETURN_AT(tracer_, Info, vyr::sOK);
}

/// `earlier` is the answer to the same question without the key: only the database can answer otherwise now.
ExtendedCertificateStatusResult CertificateCheckerImpl::AskSources(const CertificateCheckInfo& query,
                                                                   const OptionalStatus& earlier) const
{
    SourceAnswers answers = GetStatusFromCertDb(query);
    if (!IsSettledByTheDatabase(answers))
    {
        const bool answeredEarlier = earlier && earlier->certificateStatusSource != CertificateStatusSource::NotFound;
        answers.other = earlier ? (answeredEarlier ? earlier : std::nullopt) : GetStatusFromOtherSources(query);
    }
    OptionalStatus found = DecideStatus(std::move(answers));
    if (!found)
    {
        VYR_TRACE_INFO(tracer_, "Not found!");
        return MakeStatusRecord(query, CertificateStatusSource::NotFound, {});
    }
    VYR_TRACE_INFO(tracer_, "Found! source=" << found->status.verdictSource);
    return std::move(*found);
}

OptionalStatus CertificateCheckerImpl::GetStatusFromOtherSources(const CertificateCheckInfo& query) const
{
    if (OptionalStatus found = GetStatusFromWex(services_, *caches_.wexFallbackList, query))
        return found;
    return GetCertificateStatusFromSystemStore(query);
}

/// The record of the certificate, and any distrust of its key. Even a record that says nothing is an answer.
SourceAnswers CertificateCheckerImpl::GetStatusFromCertDb(const CertificateCheckInfo& query) const
{
    SourceAnswers answers;
    cdb2::ILocalCertificatesStore* const store = services_.localCertificatesStore.get();
    if (!store)
        return answers;
    if (GetCertificateIdKind(query) == CertificateIdKind::PublicKey)
    {
        answers.own = GetStatusByPublicKey(*store, query, VerdictSource::PublicKey);
        return answers;
    }

    if (cdb2::LocalCertificateStatus local; vyr::SUCCEEDED(store->GetStatus(GetThumbprint(query), local)))
        answers.own = MakeStatusRecord(query, CertificateStatusSource::CertDb,
                                       ConvertLocalCertificateStatus(local, VerdictSource::Thumbprint));
    if (query.certificatePublicKey.empty())
        return answers;

    // The outer signature algorithm and an ECDSA signature can be re-encoded without the issuer's key, which gives the
    // certificate another thumbprint and keeps its key. A key vouches for no certificate, so only distrust counts.
    CertificateCheckInfo byKey = query;
    byKey.certificateThumbprint = {};
    OptionalStatus keyStatus = GetStatusByPublicKey(*store, byKey, VerdictSource::PublicKey);
    // Beside the database's own record, and in a timestamp's chain, so that a later distrust of the key there ends the
    // time that the timestamp vouched for. The key's hint is the database's answer, which a look at the hints asks of
    // the database alone.
    if (answers.own || query.chainType == ChainType::Timestamp)
        RecordKeyStatus(query, byKey, keyStatus);
    if (IsDistrust(keyStatus))
        answers.keyDistrust = AsCertificateVerdict(std::move(*keyStatus));
    return answers;
}

/// The hint of an answer by thumbprint names no key, so a later distrust of the key would go unseen on a look at the
/// hints. What the key gave, a record or none, becomes a hint of its own, which is asked by the key again.
void CertificateCheckerImpl::RecordKeyStatus(const CertificateCheckInfo& query, const CertificateCheckInfo& byKey,
                                             const OptionalStatus& keyStatus) const
{
    const ExtendedCertificateStatusResult* cached = nullptr;
    if (const vyr::result_t found = caches_.statusCache->Find(byKey.certificatePublicKey, &cached);
        found != vyr::errNotFound)
        VYR_CHECK_RESULT(found);

    // A question by the key itself went to the database as well, and its answer stands.
    ExtendedCertificateStatusResult record = cached ? *cached : keyStatus.value_or(MakeNoKeyRecord(byKey));
    record.chainType = cached ? MergeChainTypes(cached->chainType, query.chainType) : query.chainType;
    if (!cached)
        record.certificateType = query.certificateType;
    else if (record.chainType == cached->chainType)
        return;
    VYR_CHECK_RESULT(caches_.statusCache->Set(vyr::ToBytes(byKey.certificatePublicKey), std::move(record)));
}

/// The record names the key, so that a look at its hint asks by the key again.
OptionalStatus CertificateCheckerImpl::GetStatusByPublicKey(cdb2::ILocalCertificatesStore& store,
                                                            const CertificateCheckInfo& query, VerdictSource source)
{
    cdb2::LocalCertificateStatus local;
    if (vyr::FAILED(store.GetStatus(GetPublicKey(query), local)))
        return std::nullopt;
    return MakeStatusRecord(query, CertificateStatusSource::CertDb, ConvertLocalCertificateStatus(local, source));
}

bool CertificateCheckerImpl::HasBegun(TimeValue begins) const
{
    const auto& clock = services_.currentTimeProvider;
    return !clock || begins <= clock->GetCurrentTime();
}

/// In a timestamp's chain a distrust counts once it has begun, and no trust that it ends is judged at the time that the
/// timestamp claims, which whoever holds the key chooses (RFC 3161 §4).
const CertificateStatusResult& CertificateCheckerImpl::AnswerFor(const ExtendedCertificateStatusResult& record,
                                                                 ChainType chainType) const
{
    const bool distrusted =
        chainType == ChainType::Timestamp && record.laterDistrust && HasBegun(record.laterDistrust->certificateEndDate);
    return distrusted ? *record.laterDistrust : record.status;
}

OptionalStatus CertificateCheckerImpl::GetCertificateStatusFromSystemStore(const CertificateCheckInfo& query) const
{
    ISystemStoreCertificateStatusChecker* const store = services_.systemStoreCertificateChecker.get();
    if (!store || GetCertificateIdKind(query) != CertificateIdKind::Thumbprint)
        return std::nullopt;

    cdb2::LocalCertificateStatus local;
    if (vyr::FAILED(store->GetCertificateStatus(GetThumbprint(query), local)))
        return std::nullopt;

    ExtendedCertificateStatusResult record =
        MakeStatusRecord(query, CertificateStatusSource::SystemStore,
                         ConvertLocalCertificateStatus(local, VerdictSource::UserCertificateStore));
    VYR_TRACE_DEBUG(tracer_, record);
    return record;
}

vyr::result_t CertificateCheckerImpl::OfferToStatistics(CertificateStatus status, const CertificateCheckInfo& query)
{
    if (!services_.certificatesStatisticsSender)
        VYR_RETURN(tracer_, vyr::sOK, "Skip statistic sending: CertificateStatisticsSender is not provided.");
    if (query.certificateType != CertificateType::End)
        VYR_RETURN(tracer_, vyr::sOK, "Skip statistic sending: non-end certificate.");
    if (!reportedKeys_.insert(vyr::ToBytes(GetCertificateKey(query))).second)
        VYR_RETURN(tracer_, vyr::sOK, "Skip statistic sending: already sent.");

    SendStatusStatistics(status, query);
    VYR_RETURN(tracer_, vyr::sOK, "Statistic is sent.");
}

void CertificateCheckerImpl::SendStatusStatistics(CertificateStatus status, const CertificateCheckInfo& query) const
{
    std::uint64_t version = 0;
    VYR_TRACE_IF_FAILED(tracer_, Error, GetBaseVersion(services_.localCertificatesStore, version),
                        "Failed to get version");
    VYR_TRACE_IF_FAILED(
        tracer_, Error,
        services_.certificatesStatisticsSender->SendStatusStatistics(status, query, version, services_.io.get()),
        "Failed to send statistic!");
}

} // namespace

vyr::intrusive_ptr<ICertificateChecker> CertificateCheckerCreator::Create(CheckServices services, StatusCaches caches,
                                                                          FileFormat fileFormat)
{
    return vyr::MakeObject<CertificateCheckerImpl>(std::move(services), std::move(caches), fileFormat);
}

} // namespace crypto::signature_checking::internal
