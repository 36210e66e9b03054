// Splitting and walking an X.509 certificate without copying it. Outputs are views into the input.
#pragma once

#include <crypto/asn1/der/visitors.h>
#include <crypto/certificate_parts.h>
#include <vyr/vector.h>

namespace crypto::asn1::der {
/// `tbs` and `parameters` are whole elements. Without `unusedBits` the signature must be whole bytes.
bool SplitCertificate(vyr::ByteRange certificate, vyr::ByteRange& tbs, vyr::ByteRange& algorithm,
                      vyr::ByteRange& parameters, vyr::ByteRange& signature, std::uint8_t* unusedBits = nullptr);

/// False when the element is malformed or the visitor stopped the walk.
bool ParseTbsCertificate(vyr::ByteRange tbs, TbsCertificateVisitorBase& visitor);

// A missing extension is no failure, and of several the last counts. After a failure `parts` is unusable.
bool GetSubjectKeyIdentifier(vyr::ByteRange certificate, SubjectCertificateParts& parts);
bool GetAuthorityKeyIdentifier(vyr::ByteRange certificate, CertificateParts& parts);

/// Appends the Name element of every directoryName among the GeneralName elements in `generalNames`.
bool GetDirectoryNames(vyr::ByteRange generalNames, vyr::vector_t<vyr::ByteRange>& names);
} // namespace crypto::asn1::der
