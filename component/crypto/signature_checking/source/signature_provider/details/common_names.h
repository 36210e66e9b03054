// The types of the neighbouring components that signature checking speaks in.
#pragma once

#include <crypto/signature_checking/file_hash_type.h>
#include <crypto/signature_checking/signature_info.h>

namespace crypto::signature_checking {

using crypto_provider::CertificateCheckInfo;
using crypto_provider::CertificateFlags;
using crypto_provider::CertificateStatus;
using crypto_provider::CertificateType;
using crypto_provider::ChainType;
using crypto_provider::HashType;
using crypto_provider::PublicKeyType;
using crypto_provider::VerdictSource;
using CertificateStatusResult = crypto_provider::CustomCertificateStatus;

using filesystem_services::VerificationFlag;
using filesystem_services::VerificationFlags;
using filesystem_services::VerificationResultFlag;
using filesystem_services::VerificationResultFlags;
using filesystem_services::authenticode::FileFormat;

using vyr::datetime::TimeSpan;
using vyr::datetime::TimeValue;

} // namespace crypto::signature_checking
