// The road of one request: gathers what a check needs, reads the previous state and writes the new one.
#pragma once

#include "check_services.h"

#include <crypto/cdb2/database_provider.h>

namespace crypto::signature_checking::internal {

/// Borrows what it is given, and lives for one call.
struct SignatureRequest
{
    /// A failure leaves `blob` and `info` alone.
    vyr::result_t GetSignature(vyr::IIO* io, SignatureCheckFlags flags, vyr::Bytes& blob, SignatureInfo& info) const;

    vyr::ITracer* tracer;
    vyr::IServiceLocator* locator;
    current_time_provider::ICurrentTimeProvider* timeProvider;
    /// These two may be null.
    cdb2::ILocalStoresProvider* localStoresProvider;
    windows::ISystemCertificateStore* systemStore;
};

} // namespace crypto::signature_checking::internal
