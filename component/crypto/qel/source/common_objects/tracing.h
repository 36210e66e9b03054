// Certificates in the trace. They are parsed only to be shown, and only when the tracer accepts the level.
#pragma once

#include <crypto/qel/core/records.h>
#include <crypto/qel/roots_providers.h>
#include <crypto/qel/signature_verifier.h>
#include <vyr/format.h>
#include <vyr/tracer.h>

#include <optional>

namespace crypto::qel::common_objects {

/// Prints the serial number, validity, names and purposes.
struct CertificateSummary
{
    const AsndCertificate& certificate;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateSummary summary);

// Both fail at a certificate that does not parse. Test roots are those that come with flags.
vyr::result_t TraceAnchors(vyr::ITracer* tracer, const RootCertificates& anchors,
                           std::optional<TestRootHandlingPolicyFlags> flags = std::nullopt);
vyr::result_t TraceCertificates(vyr::ITracer* tracer, const CertificateSet& certificates);

} // namespace crypto::qel::common_objects
