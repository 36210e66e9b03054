// Where signature checking makes its internal objects. Each operation fails only by throwing.
#pragma once

#include "certificate_checker_impl.h"

namespace crypto::signature_checking::internal {

struct IObjectsCreator
{
    virtual ~IObjectsCreator() = default;

    virtual vyr::intrusive_ptr<windows::ISystemCertificateStore>
    CreateSystemCertificatesStore(vyr::ITracer* tracer, current_time_provider::ICurrentTimeProvider* timeProvider,
                                  const vyr::u16string_t& name) = 0;
    virtual vyr::intrusive_ptr<ICertificateStatusCache> CreateCertificateStatusCache(vyr::ITracer* tracer) = 0;
    virtual vyr::intrusive_ptr<crypto_provider::ICertificateChecker>
    CreateCertificateChecker(const CheckServices& services, const StatusCaches& caches, FileFormat fileFormat) = 0;
    virtual std::shared_ptr<IWexCertificatesStore> CreateWexCertificatesStore(vyr::IServiceLocator* locator) = 0;
};

/// One for the process.
IObjectsCreator& GetObjectsCreator();

} // namespace crypto::signature_checking::internal
