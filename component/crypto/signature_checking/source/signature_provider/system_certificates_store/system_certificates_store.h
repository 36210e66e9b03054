// A named store of the system trust layer, every certificate of which is explicitly trusted.
#pragma once

#include <crypto/cdb2/local_stores.h>
#include <crypto/current_time_provider/current_time_provider.h>
#include <crypto/signature_checking/results.h>
#include <vyr/tracer.h>

namespace crypto::signature_checking {

namespace internal {

/// The store as it was when it was opened. Any number of threads may ask at once.
struct ISystemStoreCertificateStatusChecker : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xC4A7BFEE;

    /// Takes only a SHA-1 thumbprint.
    virtual vyr::result_t GetCertificateStatus(const cdb2::CertificateThumbprint& thumbprint,
                                               cdb2::LocalCertificateStatus& status) = 0;
};

namespace windows {

struct ISystemCertificateStore : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x7A617F82;

    /// Opens the store anew when its checker has grown old. A checker that was handed out goes on answering.
    virtual vyr::result_t GetCertificateStatusChecker(ISystemStoreCertificateStatusChecker** checker) = 0;
};

} // namespace windows

struct SystemCertificatesStoreCreator
{
    /// Throws when the store cannot be opened.
    static vyr::intrusive_ptr<windows::ISystemCertificateStore>
    Create(vyr::ITracer* tracer, current_time_provider::ICurrentTimeProvider* timeProvider,
           const vyr::u16string_t& name);
};

} // namespace internal
} // namespace crypto::signature_checking
