#include "objects_creator.h"

#include <vyr/singleton.h>

namespace crypto::signature_checking::internal {
namespace {

class ObjectsCreator final : public IObjectsCreator
{
public:
    vyr::intrusive_ptr<windows::ISystemCertificateStore>
    CreateSystemCertificatesStore(vyr::ITracer* tracer, current_time_provider::ICurrentTimeProvider* timeProvider,
                                  const vyr::u16string_t& name) override
    {
        return SystemCertificatesStoreCreator::Create(tracer, timeProvider, name);
    }

    vyr::intrusive_ptr<ICertificateStatusCache> CreateCertificateStatusCache(vyr::ITracer* tracer) override
    {
        return CertificateStatusCacheCreator::Create(tracer);
    }

    vyr::intrusive_ptr<crypto_provider::ICertificateChecker>
    CreateCertificateChecker(const CheckServices& services, const StatusCaches& caches, FileFormat fileFormat) override
    {
        return CertificateCheckerCreator::Create(services, caches, fileFormat);
    }

    std::shared_ptr<IWexCertificatesStore> CreateWexCertificatesStore(vyr::IServiceLocator* locator) override
    {
        return WexCertificatesStoreCreator::Create(locator);
    }
};

constinit vyr::Singleton<ObjectsCreator> creator;

} // namespace

IObjectsCreator& GetObjectsCreator()
{
    return creator.Get();
}

} // namespace crypto::signature_checking::internal
