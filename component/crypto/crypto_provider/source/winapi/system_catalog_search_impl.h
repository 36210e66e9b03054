// The search of the system's catalogues for a file's hash.
#pragma once

#include "winapi/catalog_contexts.h"
#include "winapi/catalog_query_gate.h"
#include <crypto/crypto_provider/system_catalog_search.h>
#include <vyr/implements.h>
#include <vyr/service_locator.h>

namespace crypto::crypto_provider::winapi {

class SystemCatalogSearchImpl : public vyr::Implements<ISystemCatalogSearch>
{
public:
    explicit SystemCatalogSearchImpl(vyr::IServiceLocator* locator);
    ~SystemCatalogSearchImpl();

    vyr::result_t IsSupported(bool* supported) override;
    /// Gives the first catalogue only. The size of the hash tells its algorithm.
    vyr::result_t SearchCatalog(HashType, vyr::ByteRange hash, vyr::vector_t<vyr::u16string_t>* catalogues) override;

private:
    struct Outcome
    {
        CatalogContext catalog;
        uint32_t error;
        bool tryAgain;
    };

    Outcome Enumerate(const CatAdminContext& admin, vyr::ByteRange hash, bool mayTryAgain);
    vyr::result_t ReportCatalog(const CatalogContext& catalog, vyr::vector_t<vyr::u16string_t>& catalogues) const;

    vyr::TracerHolder tracer_;
    CatalogQueryGate gate_;
};

} // namespace crypto::crypto_provider::winapi
