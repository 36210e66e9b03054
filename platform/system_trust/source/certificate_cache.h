// Decoding a certificate is slow and contends for OpenSSL's locks, and the same few recur in file after file.
#pragma once

#include "decoded_certificate.h"

namespace system_trust {

/// The certificate of exactly these bytes, decoded now or earlier. Throws like its constructor.
CertificatePtr DecodeCertificate(ByteView der);

} // namespace system_trust
