// Between the statuses that a check has gathered and the hints that a signature state keeps of them.
#pragma once

#include "certificate_status_records.h"

namespace crypto::signature_checking::internal {

/// Statuses of timestamp chains never become hints.
CertificateHints ConvertStatusesToHints(CertificateStatuses statuses, std::size_t capacity = 0);
CertificateStatuses ConvertHintsToStatuses(CertificateHints hints);

/// The cloud's latest known answer about each certificate, less those that say nothing or are among `primaryHints`.
CertificateHints MakeShadowHints(CertificateStatuses cloudStatuses, const ExtendedSignatureInfo& previous,
                                 const CertificateHints& primaryHints);

/// The cloud's answers that a state holds. Of two about one certificate, the later one holds.
CertificateHints CollectWexHints(const ExtendedSignatureInfo& info);

} // namespace crypto::signature_checking::internal
