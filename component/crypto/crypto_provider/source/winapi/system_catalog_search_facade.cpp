/*
 * Creates the catalogue search objects by class id and puts the system's search behind the
 * warm-up. The facade's constructor goes back through CreateObject for the plain search, so both
 * kinds are made in one place. Each facade search asks the warm-up first and reaches the inner
 * object only once that reports sOK.
 */
#include "winapi/system_catalog_search_facade.h"

#include "winapi/system_catalog_search_impl.h"
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

vyr::result_t CreateObject(vyr::clsid_t classId, vyr::IServiceLocator* locator, ISystemCatalogSearch** search) noexcept
{
    *search = nullptr;
    if (classId == kSystemCatalogSearchClassId)
        return vyr::TryCreateInstance<SystemCatalogSearchImpl>(locator, search);
    if (classId == kSystemCatalogSearchFacadeClassId)
        return vyr::TryCreateInstance<SystemCatalogSearchFacadeImpl>(locator, search, GetProcessWarmupSite());
    return vyr::errNotImplemented;
}

// The tracer is declared before the warm-up, so it is already set when the warm-up's initializer
// uses it.
SystemCatalogSearchFacadeImpl::SystemCatalogSearchFacadeImpl(vyr::IServiceLocator* locator, WarmupSite& site)
    : tracer_(vyr::GetInterface<vyr::ITracer>(locator)), warmup_(tracer_, site)
{
    VYR_CHECK_RESULT(CreateObject(kSystemCatalogSearchClassId, locator, search_.put()),
                     "Can't create instance of ISystemCatalogSearch");
}

vyr::result_t SystemCatalogSearchFacadeImpl::SearchCatalog(HashType hashType, vyr::ByteRange hash,
                                                           vyr::vector_t<vyr::u16string_t>* catalogues)
{
    // Any answer but sOK ends the search as CatalogSearchFailed, with no query made and the
    // caller's list untouched.
    if (warmup_.IsPrepared() != vyr::sOK)
        VYR_RETURN(tracer_, ProviderResult::CatalogSearchFailed, "IsPrepared - timeout");
    return search_->SearchCatalog(hashType, hash, catalogues);
}

} // namespace crypto::crypto_provider::winapi
