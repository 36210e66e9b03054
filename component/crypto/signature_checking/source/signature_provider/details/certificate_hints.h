// Between the statuses that a check has gathered and the hints that a signature state keeps of them.
#pragma once

#include "certificate_status_records.h"

namespace crypto::signature_checking::internal {

/// Statuses of timestamp chains never become hints here.
CertificateHints ConvertStatusesToHints(CertificateStatuses statuses, std::size_t capacity = 0);
/// The hints that a state keeps of the statuses that its check gathered: those of content chains, then those of
/// timestamp chains. A timestamp gives the time that the state keeps only while nothing in its chain is distrusted, so
/// a change there must end the state as one in the signer's chain does.
CertificateHints MakePrimaryHints(CertificateStatuses statuses);
CertificateStatuses ConvertHintsToStatuses(CertificateHints hints);

/// The cloud's latest known answer about each certificate, less those that say nothing or are among `primaryHints`.
CertificateHints MakeShadowHints(CertificateStatuses cloudStatuses, const ExtendedSignatureInfo& previous,
                                 const CertificateHints& primaryHints);

/// The cloud's answers that a state holds. Of two about one certificate, the later one holds.
CertificateHints CollectWexHints(const ExtendedSignatureInfo& info);

} // namespace crypto::signature_checking::internal
