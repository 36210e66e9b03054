// Reports the status found for a signer's certificate, with the digests of the file, to the host's statistics.
#pragma once

#include "signature_provider/details/common_names.h"

#include <vyr/io.h>
#include <vyr/service_locator.h>

#include <memory>

namespace crypto::signature_checking::internal {

struct ICertificatesStatisticsSender
{
    /// sFalse when the host wants no report. `io` is left at the position that it had.
    virtual vyr::result_t SendStatusStatistics(CertificateStatus status, const CertificateCheckInfo& query,
                                               std::uint64_t baseRevision, vyr::IIO* io) = 0;
    virtual ~ICertificatesStatisticsSender() = default;
};

struct CertificatesStatisticsSenderCreator
{
    /// Null when the host lacks one of the two services.
    static std::shared_ptr<ICertificatesStatisticsSender> Create(vyr::ITracer* tracer, vyr::IServiceLocator* locator);
};

} // namespace crypto::signature_checking::internal
