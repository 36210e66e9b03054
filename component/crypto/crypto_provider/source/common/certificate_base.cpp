/*
 * Parses a certificate body into fields and computes two kinds of hash: the digest of the signed
 * part, with the hash that the certificate names itself, and the thumbprint of a whole body, with
 * a hash that the caller picks. LoadFromBlob has to succeed before CalculateTbsDigest, which reads
 * the fields it stored. The digest reports failure by exception, the thumbprint by result code.
 */
#include "common/certificate_base.h"

#include "internal_factory.h"

#include <internal/crypto_provider/crypt_tracer.h>
#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::common {

CertificateBase::CertificateBase(vyr::ITracer* tracer) : tracer_(CreateCryptTracer(tracer)) {}

vyr::result_t CertificateBase::LoadFromBlob(vyr::ByteRange body)
{
    // The parser reads this copy and not the caller's range, so the fields refer to memory that
    // the object will own. Both results stay in locals until parsing has succeeded.
    vyr::Bytes copy(body);
    CertificateFields fields;
    VYR_RETURN_IF_FAILED(tracer_, PkcsProcessor(tracer_).ParseCertificate(copy, fields));

    // The move keeps the storage that the fields point into.
    body_ = std::move(copy);
    fields_ = std::move(fields);
    return vyr::sOK;
}

HashValue CertificateBase::CalculateTbsDigest() const
{
    const hash::HashClassId id = FindAlgorithmIdByOid(fields_.signatureDigestAlgorithm);
    if (id == hash::HashClassId::None)
        VYR_THROW_RESULT(vyr::CheckResultFailedException, vyr::errUnexpected, "unsupported hash");

    const auto calculator = GetInternalFactory()->CreateHashCalculator(id);
    HashValue digest;
    VYR_CHECK_RESULT(calculator->UpdateRange(fields_.tbsCertificate), "cannot calculate hash for certificate");
    VYR_CHECK_RESULT(calculator->Finalize(&digest), "cannot get hash for certificate");
    return digest;
}

// The output is written after both hash steps have succeeded, so a failure leaves the caller's
// bytes untouched.
vyr::result_t GetCertificateThumbprint(vyr::ITracer* tracer, HashType type, vyr::ByteRange body, vyr::Bytes* thumbprint)
try
{
    const hash::HashClassId id = FindAlgorithmIdByHashType(type);
    if (id == hash::HashClassId::None)
        VYR_RETURN(tracer, vyr::errUnexpected, "unsupported hash");

    const auto calculator = GetInternalFactory()->CreateHashCalculator(id);
    HashValue value;
    VYR_RETURN_IF_FAILED(tracer, calculator->UpdateRange(body), "cannot calculate thumbprint for certificate");
    VYR_RETURN_IF_FAILED(tracer, calculator->Finalize(&value), "cannot get thumbprint for certificate");
    *thumbprint = std::move(value.digest);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer)

} // namespace crypto::crypto_provider::common
