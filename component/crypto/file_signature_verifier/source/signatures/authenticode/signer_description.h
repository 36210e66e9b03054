// What a result tells about the signer's certificate. What cannot be read is left empty and fails nothing.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/provider_names.h"

namespace filesystem_services::authenticode {

/// Fills the names and the serial number.
void GetBasicSignatureInfo(vyr::ITracer* tracer, ICertificate& certificate, BasicSignatureInfo& info);

void GetAdditionalSignatureInfo(ICertificate& certificate, AdditionalSignatureInfo& info);

/// Fills only the thumbprint and the key.
void GetKeyIdentification(ICertificate& certificate, AdditionalSignatureInfo& info);

/// Gives the result the certificate's own validity period. An end of trust in the reputation is only traced.
void GetSignatureValidityTime(vyr::ITracer* tracer, ICertificate& certificate,
                              const CustomCertificateStatus& reputation, VerificationResult2& result);

/// Such as "0a ff", least significant byte first.
vyr::result_t GetCertSerialNumber(vyr::ITracer* tracer, ICertificate& certificate, vyr::u16string_t& text);

} // namespace filesystem_services::authenticode
