#include "winapi/revocation_check.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/manage_exception.h>

namespace crypto::crypto_provider::winapi {

namespace {

using vyr::text::format_hex;

constexpr uint32_t kRetrievalDisabled = 0;
constexpr uint32_t kUseSystemTimeout = 0xFFFFFFFF;
/// For a chain that is trusted anyway, and once a server has been found offline, a token attempt is enough.
constexpr uint32_t kTokenTimeoutMs = 5;

/// Shared by all providers: servers that are offline for one are offline for all.
std::atomic<uint64_t> lastOfflineFailureTimeMs = 0;

uint64_t NowMs()
{
    return vyr::datetime::Now().count() / vyr::datetime::kTicksPerMillisecond;
}

struct Retrieval
{
    uint32_t flags = sys::kRevocationCacheOnly;
    uint32_t timeoutMs = 0;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const Retrieval& retrieval)
{
    return stream << ", Flag: " << format_hex(retrieval.flags) << ", Timeout: " << retrieval.timeoutMs;
}

/// Which certificate a trace line is about, and what was answered for it.
struct Unchecked
{
    uint32_t index;
    uint32_t error;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const Unchecked& unchecked)
{
    return stream << unchecked.index << " - " << format_hex(unchecked.error);
}

/// The start of the trace line about a certificate whose status stays unknown while the chain may still be trusted.
constexpr std::string_view kAssumedNotRevoked = "cannot check certificate revocation status - assume not revoked: ";

class RevocationCheck
{
public:
    RevocationCheck(vyr::ITracer* tracer, const RevocationRequest& request, const std::atomic<bool>& cancelled)
        : tracer_(tracer), request_(request), cancelled_(cancelled), timeoutMs_(request.settings.crlSingleCheckTimeout),
          count_(static_cast<uint32_t>(request.contexts.size() - 1))
    {}

    /// The first certificate that a list names which no validated key verified.
    std::optional<uint32_t> UnverifiedIndex() const
    {
        return unverified_ ? std::optional(unverifiedIndex_) : std::nullopt;
    }

    vyr::result_t Run()
    {
        const bool disabled = timeoutMs_ == kRetrievalDisabled;
        VYR_TRACE(tracer_, disabled ? vyr::TraceLevel::Info : vyr::TraceLevel::Debug,
                  "Retrieval disabled: " << disabled);
        VYR_TRACE_DEBUG(tracer_, "Single Timeout: " << timeoutMs_ << ", Certificates: " << count_ << ", Chain Trusted: "
                                                    << request_.chainTrusted << ", Moratorium time: "
                                                    << request_.settings.crlCheckAfterFailureSkipPeriod);

        if (IsRevokedByProviders() || (noProvider_ && !cancelled_ && IsRevokedByChainEngine()) ||
            IsRevokedForCompromise())
            return ProviderResult::Revoked;
        if (cancelled_)
            return ProviderResult::RevocationUnknown;
        if (unverified_)
            return ProviderResult::RevocationUnknown;
        // A timestamp's time counts only where its chain is cleared, or no list speaks of it (RFC 3161 §4): lists that
        // speak of a certificate of the chain and clear it nowhere may be hiding that its key was compromised.
        if (IsTimestampChain() && unknownByLists_)
        {
            VYR_TRACE_IMPORTANT(tracer_, "revocation of a certificate of a timestamp's chain is unknown by its lists");
            return ProviderResult::RevocationUnknown;
        }
        if (!offline_)
            return vyr::sOK;
        VYR_TRACE_INFO(tracer_, "CRL retrieval was skipped");
        return ProviderResult::RevocationCheckSkipped;
    }

private:
    /// One call checks all the remaining certificates and stops at the first that it cannot clear.
    bool IsRevokedByProviders()
    {
        for (uint32_t index = 0; index < count_ && !noProvider_; ++index)
        {
            const Retrieval retrieval = ChooseRetrieval(index);
            sys::RevocationStatus status;
            if (AskProviders(index, retrieval, status, Time()))
            {
                VYR_TRACE_DEBUG(tracer_, "CertVerifyRevocation succeeded, i=" << index);
                return false;
            }
            // A cancelled answer tells nothing, least of all that the servers are offline.
            if (cancelled_)
                return false;

            unknownByLists_ = unknownByLists_ || status.spokenOf;
            index += status.index;
            if (!NoteUnchecked({index, status.error}, retrieval))
            {
                VYR_TRACE_IMPORTANT(tracer_, "certificate was revoked: " << format_hex(status.error) << retrieval);
                return true;
            }
        }
        return false;
    }

    /// Whoever holds a compromised key of a timestamp's chain can make a token with any time, so the token's time
    /// proves nothing about when it was made (RFC 3161 §4). Such a revocation counts whatever time the token claims;
    /// another counts from its date, as in every chain. The lists have been fetched for the first pass.
    bool IsRevokedForCompromise()
    {
        if (!IsTimestampChain() || noProvider_ || cancelled_)
            return false;
        const sys::FileTime* now = *request_.compromiseTime != 0 ? &*request_.compromiseTime : nullptr;
        for (uint32_t index = 0; index < count_; ++index)
        {
            sys::RevocationStatus status;
            if (AskProviders(index, {}, status, now))
                return false;
            unknownByLists_ = unknownByLists_ || (status.spokenOf && !cancelled_);
            index += status.index;
            if (status.error == sys::kErrorRevoked && sys::MayBeForCompromise(status.reason))
            {
                VYR_TRACE_IMPORTANT(tracer_,
                                    "certificate of a timestamp's chain was revoked for a reason that may be a "
                                    "compromise of its key: "
                                        << status.reason);
                return true;
            }
        }
        return false;
    }

    Retrieval ChooseRetrieval(uint32_t index) const
    {
        if (timeoutMs_ == kRetrievalDisabled)
            return {};
        if (NowMs() < lastOfflineFailureTimeMs + request_.settings.crlCheckAfterFailureSkipPeriod)
        {
            VYR_TRACE_DEBUG(tracer_, "Skipped retrieval attempt! Certificate: " << index);
            return {};
        }
        if (offline_ || request_.chainTrusted)
            return {sys::kRevocationAccumulativeTimeout, kTokenTimeoutMs};
        return {sys::kRevocationAccumulativeTimeout, timeoutMs_ == kUseSystemTimeout ? 0 : timeoutMs_};
    }

    bool AskProviders(uint32_t first, const Retrieval& retrieval, sys::RevocationStatus& status,
                      const sys::FileTime* time) const
    {
        // A root that came from the caller's checker is in no store, yet only its key can verify its CRL.
        sys::CertStore* const store = request_.store->GetStoreHandle();
        std::vector<sys::Blob> distrusted;
        for (const vyr::Bytes& der : request_.distrusted)
            distrusted.push_back({der.data(), der.size()});
        const sys::RevocationParameters parameters{.issuer = request_.contexts.back(),
                                                   .storeCount = 1,
                                                   .stores = &store,
                                                   .time = time,
                                                   .urlRetrievalTimeoutMs = retrieval.timeoutMs,
                                                   .cancelled = &cancelled_,
                                                   .distrustedCount = static_cast<uint32_t>(distrusted.size()),
                                                   .distrusted = distrusted.data(),
                                                   .usage = request_.usage,
                                                   .checkTime =
                                                       request_.checkTime != 0 ? &request_.checkTime : nullptr};
        return api::CertVerifyRevocation(sys::kAnyAsnEncoding, sys::kRevocationOfCertificates, count_ - first,
                                         &request_.contexts[first], retrieval.flags, &parameters, &status);
    }

    /// False for an error that is none of the known ways of not knowing.
    bool NoteUnchecked(const Unchecked& unchecked, const Retrieval& retrieval)
    {
        switch (unchecked.error)
        {
        case sys::kErrorNoRevocationProvider:
            noProvider_ = true;
            VYR_TRACE_WARNING(tracer_, kAssumedNotRevoked << unchecked << " (CRYPT_E_NO_REVOCATION_DLL)");
            return true;
        case sys::kErrorNoRevocationCheck:
            VYR_TRACE_DEBUG(tracer_, kAssumedNotRevoked << unchecked << " (CRYPT_E_NO_REVOCATION_CHECK)");
            return true;
        // A list that names the certificate may revoke it: its signature not holding tells nothing of the servers,
        // and leaves the chain untrusted, as a check that does not end does.
        case sys::kErrorRevocationUnverified:
            if (!unverified_)
                unverifiedIndex_ = unchecked.index;
            unverified_ = true;
            VYR_TRACE_IMPORTANT(tracer_, "revocation status unknown, a list that names the certificate cannot be "
                                         "verified - the chain is not trusted: "
                                             << unchecked);
            return true;
        case sys::kErrorRevocationOffline:
            lastOfflineFailureTimeMs = NowMs();
            offline_ = true;
            VYR_TRACE_INFO(tracer_, kAssumedNotRevoked << unchecked << " (CRYPT_E_REVOCATION_OFFLINE)" << retrieval);
            return true;
        default:
            return false;
        }
    }

    uint32_t ChainEngineFlags() const
    {
        uint32_t flags = sys::kChainCheckRevocationExcludeRoot;
        if (!request_.allowNetworkRetrieval)
            flags |= sys::kChainCacheOnlyUrlRetrieval;
        if (timeoutMs_ == kRetrievalDisabled)
            flags |= sys::kChainRevocationCacheOnly;
        if (Time())
            flags |= sys::kChainTimestampTime;
        return flags;
    }

    bool IsRevokedByChainEngine() const
    {
        const sys::ChainParameters parameters;
        const sys::ChainContext* context = nullptr;
        if (!api::CertGetCertificateChain(nullptr, request_.contexts.front(), Time(), request_.store->GetStoreHandle(),
                                          &parameters, ChainEngineFlags(), nullptr, &context))
            return IsRevokedByEngineError(os::LastError());

        const uint32_t errors = ChainContextHolder(context)->status.errors;
        if (!(errors & sys::kTrustRevoked))
        {
            VYR_TRACE_INFO(tracer_, "certificate status is not revoked according to chain building result");
            return false;
        }
        VYR_TRACE_IMPORTANT(tracer_, "certificate was revoked according to chain building result, status flags: "
                                         << format_hex(errors));
        return true;
    }

    bool IsRevokedByEngineError(uint32_t error) const
    {
        if (error == sys::kErrorRevoked)
        {
            VYR_TRACE_IMPORTANT(tracer_, "certificate was revoked according to chain building result");
            return true;
        }
        VYR_TRACE_IMPORTANT(
            tracer_,
            "strange error when building chain again to check revocation status - assume not revoked: " << error);
        return false;
    }

    const sys::FileTime* Time() const { return request_.time != 0 ? &request_.time : nullptr; }
    bool IsTimestampChain() const { return request_.compromiseTime.has_value(); }

    vyr::ITracer* tracer_;
    const RevocationRequest& request_;
    const std::atomic<bool>& cancelled_;
    const uint32_t timeoutMs_;
    const uint32_t count_;
    bool noProvider_ = false;
    bool offline_ = false;
    bool unverified_ = false;
    /// The first certificate that a list names which no validated key verified.
    uint32_t unverifiedIndex_ = 0;
    /// Lists speak of a certificate whose revocation is unknown.
    bool unknownByLists_ = false;
};

} // namespace

vyr::result_t CheckChainRevocation(vyr::ITracer* tracer, const RevocationRequest& request,
                                   const std::atomic<bool>& cancelled, std::optional<uint32_t>& unverified)
try
{
    RevocationCheck check(tracer, request, cancelled);
    const vyr::result_t result = check.Run();
    if (result == ProviderResult::RevocationUnknown)
        unverified = check.UnverifiedIndex();
    return result;
}
VYR_CATCH_ALL(tracer)

/// As the file's result names its signer's subject and issuer.
static vyr::u16string_t NameOf(const sys::CertContext* certificate, uint32_t flags)
{
    constexpr uint32_t kForm = sys::kNameStringX500 | sys::kNameStringReversed;
    const auto read = [&](char16_t* buffer, uint32_t capacity) {
        return api::CertGetNameStringW(certificate, sys::kNameRdn, flags, &kForm, buffer, capacity);
    };
    vyr::u16string_t name(read(nullptr, 0), u'\0');
    if (name.empty() || read(name.data(), static_cast<uint32_t>(name.size())) != name.size())
        return u"?";
    name.pop_back();
    return name;
}

void TraceUnverifiedList(vyr::ITracer* tracer, const RevocationRequest& request, uint32_t index)
{
    const sys::CertContext* const certificate = request.contexts[index];
    VYR_TRACE_ERROR(tracer, kRevocationUnknownCause
                                << "a list of " << NameOf(certificate, sys::kNameOfIssuer) << " names "
                                << NameOf(certificate, 0)
                                << ", and no key that the module validated verified it, so it may revoke it");
}

} // namespace crypto::crypto_provider::winapi
