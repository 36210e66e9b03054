// The cloud's turn in the search for a certificate's status.
#pragma once

#include "check_services.h"
#include "details/internal/certificate_status_cache_impl.h"

#include <optional>

namespace crypto::signature_checking::internal {

/// Asks about end certificates only. An answer is also put into `fallbackList`, which speaks when the cloud does not.
std::optional<ExtendedCertificateStatusResult> GetStatusFromWex(const CheckServices& services,
                                                                ICertificateStatusCache& fallbackList,
                                                                const CertificateCheckInfo& query);

} // namespace crypto::signature_checking::internal
