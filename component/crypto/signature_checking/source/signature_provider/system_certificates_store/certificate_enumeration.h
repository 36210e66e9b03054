// A dump of a certificate store into the trace, for diagnosis.
#pragma once

#include "certificate_store_helper.h"

#include <vyr/vector.h>

namespace crypto::signature_checking::internal::windows {

struct ICertificateEnumerationCallback
{
    /// The serial number is valid only during the call. A value that could not be read is empty.
    virtual void OnCertificate(std::uint32_t index, const vyr::Bytes& thumbprint, vyr::ByteRange serialNumber,
                               const vyr::u16string_t& issuer, const vyr::u16string_t& subject) = 0;

protected:
    ~ICertificateEnumerationCallback() = default;
};

/// `callback` may be null.
void EnumerateCertificates(vyr::ITracer* tracer, const CertStoreHandle& store,
                           ICertificateEnumerationCallback* callback);

} // namespace crypto::signature_checking::internal::windows
