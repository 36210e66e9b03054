// What the objects of one module check have to work with.
#pragma once

#include "system_certificates_store/system_certificates_store.h"
#include "wex_certificates_statistics_sender/certificates_statistics_sender.h"
#include "wex_certificates_store/wex_certificates_store.h"

namespace crypto::signature_checking::internal {

/// Any but the first two may be null.
struct CheckServices
{
    vyr::TracerHolder tracer;
    vyr::intrusive_ptr<current_time_provider::ICurrentTimeProvider> currentTimeProvider;
    std::shared_ptr<IWexCertificatesStore> wexCertificatesStore;
    vyr::intrusive_ptr<ISystemStoreCertificateStatusChecker> systemStoreCertificateChecker;
    std::shared_ptr<cdb2::ILocalCertificatesStore> localCertificatesStore;
    std::shared_ptr<cdb2::ILocalRootCertificatesStore> localRootCertificatesStore;
    /// The module's file. Whoever gives a statistics sender also gives this.
    vyr::intrusive_ptr<vyr::IIO> io;
    std::shared_ptr<ICertificatesStatisticsSender> certificatesStatisticsSender;
};

/// 0 and sFalse for a database that is not there.
template <class Store>
vyr::result_t GetBaseVersion(const std::shared_ptr<Store>& store, std::uint64_t& version)
{
    version = 0;
    return store ? store->GetBaseVersion(version) : vyr::sFalse;
}

} // namespace crypto::signature_checking::internal
