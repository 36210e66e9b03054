#include "wex_certificates_store.h"

#include "wex_certificate_checker_callback.h"

#include <vyr/framework.h>

namespace crypto::signature_checking::internal {
namespace wex_cert_store {
namespace {

/// The check of a module, and whoever waits for it, stands still for this long for each certificate. A service that
/// has not answered by then is taken to have no answer, and the verdict rests on the local checks.
constexpr std::uint32_t kTimeoutMilliseconds = 2000;

class RealImpl final : public IWexCertificatesStore
{
public:
    RealImpl(vyr::IServiceLocator* locator, std::uint32_t timeout)
        : tracer_(vyr::GetInterface<vyr::ITracer>(locator)), timeout_(timeout)
    {
        VYR_TRACE_INFO(tracer_, "Timeout:" << timeout_);
        VYR_CHECK_RESULT(Initialize(locator), "Failed to initialize object");
    }

    vyr::result_t GetCertificateStatusFromWex(const reputation::Sha1Thumbprint* thumbprint,
                                              const reputation::PublicKeyDigest* publicKey, TimeValue signingTime,
                                              CertificateStatusResult& result) override
    {
        if (!thumbprint && !publicKey)
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidArgument, "Both Thumbprint and PublicKey are nullptr");

        CertificateStatusResult answer;
        VYR_RETURN_IF_FAILED(tracer_, GetCertificateWexStatus(thumbprint, publicKey, signingTime, answer),
                             "Failed to get status from WEX");
        if (answer.result == CertificateStatus::Unknown)
            VYR_RETURN(tracer_, vyr::errUnspecified, "Failed to get valuable data from WEX");

        answer.certificateFlags = result.certificateFlags;
        result = answer;
        return vyr::sOK;
    }

private:
    vyr::result_t Initialize(vyr::IServiceLocator* locator)
    {
        VYR_RETURN_IF_FAILED(tracer_, vyr::TryGetInterface(locator, provider_.put()));
        return vyr::sOK;
    }

    vyr::result_t GetCertificateWexStatus(const reputation::Sha1Thumbprint* thumbprint,
                                          const reputation::PublicKeyDigest* publicKey, TimeValue signingTime,
                                          CertificateStatusResult& result) const
    {
        const auto callback = vyr::MakeObject<WexCertificateCheckerCallback>(tracer_, signingTime);
        vyr::intrusive_ptr<vyr::IAsyncOperationController> controller;
        VYR_RETURN_IF_FAILED(tracer_, provider_->GetReputation(thumbprint, publicKey, reputation::kRequestMode,
                                                               callback.get(), controller.put()));
        if (!controller)
            VYR_TRACE_DEBUG(tracer_, "No AsyncOperationController");
        else if (!WaitOrCancel(*controller))
            VYR_RETURN(tracer_, vyr::errUnspecified, "Failed to wait");

        VYR_RETURN_IF_FAILED(tracer_, callback->GetResultCode(), "Failed of certificate status getting.");
        result = callback->GetResult();
        return vyr::sOK;
    }

    /// Whether the operation ended in time.
    bool WaitOrCancel(vyr::IAsyncOperationController& controller) const
    {
        const vyr::result_t waited = controller.WaitFor(timeout_);
        if (waited == vyr::sOK)
            return true;

        VYR_TRACE_ERROR(tracer_, "TimeOut (" << timeout_ << ") is elapsed! Original result code: "
                                             << vyr::FormatResult(waited) << ". Trying to cancel WEX request...");
        VYR_TRACE_IF_FAILED(tracer_, Error, controller.Cancel(), "Failed to cancel operation");
        VYR_TRACE_IF_FAILED(tracer_, Error, controller.Wait(), "Failed to wait operation");
        return false;
    }

    const vyr::TracerHolder tracer_;
    const std::uint32_t timeout_;
    vyr::intrusive_ptr<reputation::ICertificateReputationProvider> provider_;
};

} // namespace
} // namespace wex_cert_store

std::shared_ptr<IWexCertificatesStore> WexCertificatesStoreCreator::Create(vyr::IServiceLocator* locator)
{
    return std::make_shared<wex_cert_store::RealImpl>(locator, wex_cert_store::kTimeoutMilliseconds);
}

} // namespace crypto::signature_checking::internal
