// The catalogue search that the provider uses when the host offers none: the system's, behind the warm-up.
#pragma once

#include "winapi/warmup_init.h"
#include <crypto/crypto_provider/system_catalog_search.h>
#include <vyr/implements.h>
#include <vyr/service_locator.h>

namespace crypto::crypto_provider::winapi {

inline constexpr vyr::clsid_t kSystemCatalogSearchClassId = 0x8C4476A2;
inline constexpr vyr::clsid_t kSystemCatalogSearchFacadeClassId = 0x4E415CA5;

/// Makes either of the two classes; for any other id it stores null and gives errNotImplemented.
vyr::result_t CreateObject(vyr::clsid_t classId, vyr::IServiceLocator* locator, ISystemCatalogSearch** search) noexcept;

class SystemCatalogSearchFacadeImpl : public vyr::Implements<ISystemCatalogSearch>
{
public:
    SystemCatalogSearchFacadeImpl(vyr::IServiceLocator* locator, WarmupSite& site);

    vyr::result_t IsSupported(bool* supported) override { return search_->IsSupported(supported); }
    vyr::result_t SearchCatalog(HashType hashType, vyr::ByteRange hash,
                                vyr::vector_t<vyr::u16string_t>* catalogues) override;

private:
    vyr::TracerHolder tracer_;
    WarmupInit warmup_;
    vyr::intrusive_ptr<ISystemCatalogSearch> search_;
};

} // namespace crypto::crypto_provider::winapi
