// Whether everything that a verdict rests on is still as it was: the databases, and the status of each certificate.
#pragma once

#include "certificate_checker_impl.h"
#include "recheck_conditions.h"

namespace crypto::signature_checking::internal {

/// A hint that cannot be asked about counts as changed. A failure leaves `everythingUnchanged` alone.
vyr::result_t IsEverythingUnchanged(vyr::ITracer* tracer, ICertificateCheckerInfo& checkerInfo, bool cloudFlagsChanged,
                                    const Circumstances& current, const ExtendedSignatureInfo& previous,
                                    bool& everythingUnchanged);

} // namespace crypto::signature_checking::internal
