// The canonical form of a TLS certificate, which is what its cross-signature vouches for.
#pragma once

#include <crypto/asn1/der/oid_literal.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace crypto::qel {

/// Holds a signatures catalogue that lists the digest of the certificate's canonical form.
inline constexpr auto& QelCertificateExtensionCrossSignature = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.2.2">;
/// A SEQUENCE OF OBJECT IDENTIFIER: the further extensions that the canonical form keeps, along with this one.
inline constexpr auto& QelCertificateExtensionRequiredExtensions = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.2.3">;

namespace tls_cross_sign {

/// The TBSCertificate with serial number 1, its validity cut to whole days, no unique identifiers, and only the
/// required extensions, in the order of their identifiers. A signer derives the same bytes, so this is a format.
vyr::result_t PrepareTbsCertificateForSigning(vyr::ITracer* tracer, vyr::ByteRange tbsCertificate, vyr::Bytes& output);

} // namespace tls_cross_sign
} // namespace crypto::qel
