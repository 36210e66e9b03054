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

/// Whether a distrust of the key stands alone, rather than limiting what the certificate's record or another source
/// says: one at every time, one beside a record that trusts nothing, and in a timestamp's chain one that has begun,
/// since a trust that it ends would be judged at the time that the timestamp claims, which whoever holds the key
/// chooses (RFC 3161 §4). One there that begins later only limits the other answers, as in a content chain.
/// A certificate met in a content chain first keeps that distrust beside its answer, for its timestamp's chain.
bool EndsTheSearch(const ExtendedCertificateStatusResult& keyDistrust, const OptionalStatus& found, ChainType chainType,
                   bool begun) noexcept
{
    return keyDistrust.status.certificateEndDate == TimeValue() || (chainType == ChainType::Timestamp && begun) ||
           (found && !IsTrusted(found->status.result));
}

/// A distrust of the key that begins later ends what another source says of the certificate then: what was signed
/// before stays as that source has it. Trust ends, and distrust begins, at the earlier date; a distrust without one
/// holds at every time already. The answer is one for every signing time, since it is kept for the other signatures of
/// the file and in its hints.
ExtendedCertificateStatusResult LimitByKeyDistrust(ExtendedCertificateStatusResult answer,
                                                   ExtendedCertificateStatusResult keyDistrust) noexcept
{
    CertificateStatusResult& status = answer.status;
    if (status.result == CertificateStatus::Unknown)
        return AsCertificateVerdict(std::move(keyDistrust));

    const TimeValue begins = keyDistrust.status.certificateEndDate;
    const bool undated = status.certificateEndDate == TimeValue();
    if (undated ? IsTrusted(status.result) : begins < status.certificateEndDate)
        status.certificateEndDate = begins;
    answer.keyDistrust = AsCertificateVerdict(std::move(keyDistrust)).status;
    return answer;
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
    OptionalStatus GetStatusFromCertDb(const CertificateCheckInfo& query, OptionalStatus& keyDistrust) const;
    /// The cloud's, or else the system store's.
    OptionalStatus GetStatusFromOtherSources(const CertificateCheckInfo& query) const;
    void RecordKeyStatus(const CertificateCheckInfo& query, const CertificateCheckInfo& byKey,
                         const OptionalStatus& keyStatus) const;
    static OptionalStatus GetStatusByPublicKey(cdb2::ILocalCertificatesStore& store, const CertificateCheckInfo& query,
                                               VerdictSource source);
    OptionalStatus GetCertificateStatusFromSystemStore(const CertificateCheckInfo& query) const;
    /// Whether a distrust that begins at `begins` is in force now; without a clock, always.
    bool HasBegun(TimeValue begins) const;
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
    answer = record.status;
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
    const bool keyDistrusted = query.chainType == ChainType::Timestamp && cached.keyDistrust &&
                               HasBegun(cached.keyDistrust->certificateEndDate);
    answer = keyDistrusted ? *cached.keyDistrust : cached.status;
    VYR_RETURN_AT(tracer_, Info, vyr::sOK);
}

/// `earlier` is the answer to the same question without the key: only the database can answer otherwise now.
ExtendedCertificateStatusResult CertificateCheckerImpl::AskSources(const CertificateCheckInfo& query,
                                                                   const OptionalStatus& earlier) const
{
    OptionalStatus keyDistrust;
    OptionalStatus found = GetStatusFromCertDb(query, keyDistrust);
    if (!found)
        found = earlier ? earlier : GetStatusFromOtherSources(query);
    if (keyDistrust)
        found = found ? LimitByKeyDistrust(std::move(*found), std::move(*keyDistrust))
                      : AsCertificateVerdict(std::move(*keyDistrust));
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

/// A distrust of the certificate's key that begins later limits what the other sources say, and is left in
/// `keyDistrust` when the database has no record of the certificate's own.
OptionalStatus CertificateCheckerImpl::GetStatusFromCertDb(const CertificateCheckInfo& query,
                                                           OptionalStatus& keyDistrust) const
{
    cdb2::ILocalCertificatesStore* const store = services_.localCertificatesStore.get();
    if (!store)
        return std::nullopt;
    if (GetCertificateIdKind(query) == CertificateIdKind::PublicKey)
        return GetStatusByPublicKey(*store, query, VerdictSource::PublicKey);

    // Even a record that says nothing ends the search.
    OptionalStatus found;
    if (cdb2::LocalCertificateStatus local; vyr::SUCCEEDED(store->GetStatus(GetThumbprint(query), local)))
        found = MakeStatusRecord(query, CertificateStatusSource::CertDb,
                                 ConvertLocalCertificateStatus(local, VerdictSource::Thumbprint));
    if ((found && found->status.result == CertificateStatus::Untrusted) || query.certificatePublicKey.empty())
        return found;

    // The outer signature algorithm and an ECDSA signature can be re-encoded without the issuer's key, which gives the
    // certificate another thumbprint and keeps its key. A key vouches for no certificate, so only distrust counts.
    CertificateCheckInfo byKey = query;
    byKey.certificateThumbprint = {};
    OptionalStatus keyStatus = GetStatusByPublicKey(*store, byKey, VerdictSource::PublicKey);
    const bool distrusted = keyStatus && keyStatus->status.result == CertificateStatus::Untrusted;
    if (distrusted && EndsTheSearch(*keyStatus, found, query.chainType, HasBegun(keyStatus->status.certificateEndDate)))
        return AsCertificateVerdict(std::move(*keyStatus));
    // Beside the database's own record, and in a timestamp's chain, so that a later distrust of the key there ends the
    // time that the timestamp vouched for. The key's hint is the database's answer, which a look at the hints asks of
    // the database alone.
    if (found || query.chainType == ChainType::Timestamp)
        RecordKeyStatus(query, byKey, keyStatus);
    if (!distrusted)
        return found;
    if (!found)
    {
        keyDistrust = std::move(keyStatus);
        return std::nullopt;
    }
    return LimitByKeyDistrust(std::move(*found), std::move(*keyStatus));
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
