// The forms in which servers publish certificates (RFC 5280 §4.2.2.1, RFC 7468).
#pragma once

#include <vyr/vector.h>

namespace crypto::chain_verifier {

/// The encodings in a body that is one DER certificate, PEM "CERTIFICATE" blocks or DER PKCS#7 signed data; none for
/// anything else. Not every encoding need be a certificate.
vyr::vector_t<vyr::Bytes> SplitCertificateBundle(vyr::Bytes body);

} // namespace crypto::chain_verifier
