/*
 * Tells whether a certificate, named by its SHA-1 thumbprint, is present in a system store, and
 * opens that store anew once the current checker is over seven seconds old. SystemCertificateStore
 * keeps the checker, its expiry time and a renewal flag under one lock. Callers get a counted
 * reference to the checker and search through it without that lock. After expiry one caller opens
 * the new store, while others that ask in the meantime get the old checker.
 */
#include "system_certificates_store.h"

#include "certificate_store_helper.h"

#include <vyr/framework.h>
#include <vyr/holders.h>
#include <vyr/sync.h>

namespace crypto::signature_checking::internal {
namespace windows {
namespace {

using crypto_provider::HashType;
using current_time_provider::ICurrentTimeProvider;
using StatusCheckerPtr = vyr::intrusive_ptr<ISystemStoreCertificateStatusChecker>;

/// How long a change to the store may go unnoticed, so that not every request has to read it.
constexpr vyr::datetime::TimeSpan kRefreshPeriod(7000, vyr::datetime::kTicksPerMillisecond);
/// The shortest lifetime there is: the store's content may change at any time, and no event tells of it.
constexpr std::uint32_t kStatusTtlSeconds = 1;

// One opened store behind a counted pointer. CreateObject fills `store_` before it hands the
// object out, and nothing changes it afterwards, so the searches take no lock.
class SystemStoreCertificateStatusChecker : public vyr::Implements<ISystemStoreCertificateStatusChecker>
{
public:
    explicit SystemStoreCertificateStatusChecker(vyr::ITracer* tracer) : tracer_(tracer) {}

    static vyr::result_t CreateObject(vyr::ITracer* tracer, const vyr::u16string_t& name, StatusCheckerPtr& out)
    {
        VYR_TRACE_BEGIN(tracer, Debug);
        const auto checker = vyr::MakeObject<SystemStoreCertificateStatusChecker>(tracer);
        VYR_RETURN_IF_FAILED(tracer, CertificateStoreHelper::OpenStore(tracer, name, checker->store_),
                             "Failed to open store");
        out = checker;
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }

    vyr::result_t GetCertificateStatus(const cdb2::CertificateThumbprint& thumbprint,
                                       cdb2::LocalCertificateStatus& status) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        if (thumbprint.hashType != HashType::Sha1)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid algorithm id:" << thumbprint.hashType);
        // The search expects a 20-byte SHA-1 hash. Any other length is refused here, so that a
        // malformed question is not answered as a certificate missing from the store.
        if (thumbprint.value.size() != GetDigestSize(HashType::Sha1))
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid SHA1 hash size: " << thumbprint.value.size());

        const system_trust::Blob hash{thumbprint.value.data(), thumbprint.value.size()};
        const system_trust::CertContext* const found = system_trust::CertFindCertificateInStore(
            store_.collection.get(), system_trust::kX509Encoding, 0, system_trust::kFindBySha1Hash, &hash, nullptr);
        if (!found)
            return ExplainMiss(system_trust::SystemTrustGetLastError());
        // Only the presence of the certificate matters. Its context is freed at once and must not
        // be read below.
        system_trust::CertFreeCertificateContext(found);

        status.status = cdb2::LocalStatus::ExplicitlyTrusted;
        // The end date stays empty, as the certificate's own validity period is not looked at.
        status.certificateEndDate = {};
        status.ttl = kStatusTtlSeconds;
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer_)

private:
    // Keeps an ordinary miss, errCertificateNotInStore, apart from a search that failed, so that a
    // platform error is not taken for the absence of the certificate.
    vyr::result_t ExplainMiss(std::uint32_t error) const
    {
        if (error == system_trust::kErrorObjectNotFound)
            VYR_RETURN(tracer_, errCertificateNotInStore, "Certificate is not found!");
        if (error == system_trust::kErrorInvalidArgument)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid params!");
        VYR_RETURN(tracer_, vyr::errUnexpected, "Unexpected error! Error Code: " << vyr::text::format_hex(error));
    }

    const vyr::TracerHolder tracer_;
    OpenedStore store_;
};

// Owns the current checker and decides when to replace it. Once CreateObject has handed the object
// out, `checker_`, `expiryTime_` and `renewing_` are touched only under `lock_`; the members above
// the lock are constant.
class SystemCertificateStore : public vyr::Implements<ISystemCertificateStore>
{
public:
    SystemCertificateStore(vyr::ITracer* tracer, const vyr::u16string_t& name, ICurrentTimeProvider* timeProvider)
        : tracer_(tracer), name_(name), timeProvider_(timeProvider)
    {}

    static vyr::result_t CreateObject(vyr::ITracer* tracer, const vyr::u16string_t& name,
                                      ICurrentTimeProvider* timeProvider,
                                      vyr::intrusive_ptr<ISystemCertificateStore>& out)
    {
        VYR_TRACE_BEGIN(tracer, Debug);
        const auto store = vyr::MakeObject<SystemCertificateStore>(tracer, name, timeProvider);
        VYR_RETURN_IF_FAILED(tracer, SystemStoreCertificateStatusChecker::CreateObject(tracer, name, store->checker_));
        store->expiryTime_ = timeProvider->GetCurrentTime() + kRefreshPeriod;
        out = store;
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }

    vyr::result_t GetCertificateStatusChecker(ISystemStoreCertificateStatusChecker** checker) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        StatusCheckerPtr current;
        // The sFalse that comes with an expired checker is a success code, so that checker is
        // handed out too, and the caller sees plain sOK.
        VYR_RETURN_IF_FAILED(tracer_, GetStore(current));
        *checker = current.detach();
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer_)

private:
    enum class Age
    {
        Fresh,
        /// And it falls to this caller to open the store anew.
        Expired,
        /// By another caller, for whom nobody waits.
        BeingRenewed,
    };

    /// sFalse with an expired checker.
    vyr::result_t GetStore(StatusCheckerPtr& checker)
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        const Age age = TakeCurrent(timeProvider_->GetCurrentTime(), checker);
        if (age == Age::Fresh)
            VYR_RETURN(tracer_, vyr::sOK, "Expired: No");
        if (age == Age::BeingRenewed)
            VYR_RETURN(tracer_, vyr::sFalse, "Expired: Yes");

        // When the renewal fails, this caller gets the error and no checker. The expiry time stays
        // in the past, so the next caller to come after the flag is cleared tries again.
        VYR_RETURN_IF_FAILED(tracer_, Renew(checker));
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }

    // Copies the checker and judges its age under one lock. With an expiry time of 107 s, a caller
    // at 107 s still gets Fresh. At 108 s the first caller gets Expired and sets the flag in the
    // same step, and a second one gets BeingRenewed, so two callers cannot both start a renewal.
    Age TakeCurrent(vyr::datetime::TimeValue now, StatusCheckerPtr& checker)
    {
        const vyr::sync::LockGuard guard(lock_);
        checker = checker_;
        if (now <= expiryTime_)
            return Age::Fresh;
        return std::exchange(renewing_, true) ? Age::BeingRenewed : Age::Expired;
    }

    vyr::result_t Renew(StatusCheckerPtr& checker)
    {
        // Clears the flag on success, on failure and on an exception; were it left set, no caller
        // would renew the checker again. Being declared first, it runs last, after the guard below
        // has released the lock that it takes itself.
        const vyr::scope_guard finish([this] {
            const vyr::sync::LockGuard guard(lock_);
            renewing_ = false;
        });

        VYR_TRACE_DEBUG(tracer_, "Trying to create new system store...");
        // The store is opened without the lock held, so other callers can take the old checker
        // meanwhile.
        VYR_PASS_IF_FAILED(SystemStoreCertificateStatusChecker::CreateObject(tracer_, name_, checker));
        // The period counts from the end of the opening. If that runs from 110 s to 112 s, the new
        // checker expires at 119 s.
        const vyr::datetime::TimeValue expiryTime = timeProvider_->GetCurrentTime() + kRefreshPeriod;
        VYR_TRACE_INFO(tracer_, "New system store is created.");

        // Declared before the guard and so destroyed after it: if this is the last reference to
        // the old checker, its store is closed with the lock already released.
        StatusCheckerPtr releasedAfterUnlocking;
        const vyr::sync::LockGuard guard(lock_);
        // The time and the checker change under the same lock, so TakeCurrent cannot see the new
        // expiry time with the old checker.
        expiryTime_ = expiryTime;
        releasedAfterUnlocking = std::exchange(checker_, checker);
        return vyr::sOK;
    }

    const vyr::TracerHolder tracer_;
    const vyr::u16string_t name_;
    const vyr::intrusive_ptr<ICurrentTimeProvider> timeProvider_;

    vyr::sync::CriticalSection lock_;
    StatusCheckerPtr checker_;
    vyr::datetime::TimeValue expiryTime_;
    // True from the moment TakeCurrent returns Expired until the Renew that follows has ended.
    bool renewing_ = false;
};

} // namespace
} // namespace windows

// The store is opened here and not at the first question, so a name that opens in none of the
// locations fails at creation.
vyr::intrusive_ptr<windows::ISystemCertificateStore>
SystemCertificatesStoreCreator::Create(vyr::ITracer* tracer, current_time_provider::ICurrentTimeProvider* timeProvider,
                                       const vyr::u16string_t& name)
{
    VYR_TRACE_INFO(tracer, "Open system store: '" << name << "'.");
    vyr::intrusive_ptr<windows::ISystemCertificateStore> store;
    VYR_CHECK_RESULT(windows::SystemCertificateStore::CreateObject(tracer, name, timeProvider, store),
                     "Failed to create real implementation object");
    return store;
}

} // namespace crypto::signature_checking::internal
