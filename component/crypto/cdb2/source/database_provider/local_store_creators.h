// Opening a database as a local store. The output is written only on success.
#pragma once

#include "database/database_provider.h"

#include <crypto/cdb2/local_stores.h>

namespace crypto::cdb2::internal {

struct LocalCertificatesStoreCreator
{
    static vyr::result_t Create(vyr::ITracer* tracer, const DatabaseLocation& location,
                                std::shared_ptr<ILocalCertificatesStore>& store);
};

struct LocalRootCertificatesStoreCreator
{
    static vyr::result_t Create(vyr::ITracer* tracer, const DatabaseLocation& location,
                                std::shared_ptr<ILocalRootCertificatesStore>& store);
};

} // namespace crypto::cdb2::internal
