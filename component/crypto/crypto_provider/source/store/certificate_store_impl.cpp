#include "store/certificate_store_impl.h"

#include <crypto/asn1/der/certificate.h>
#include <internal/crypto_provider/class_factories.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider {
namespace common {

CertificateStoreImpl::CertificateStoreImpl(vyr::ITracer* tracer, const CertificateStoreSettings& settings)
    : tracer_(CreateCryptTracer(tracer)), cache_(tracer_, settings.maxCertCount)
{
    VYR_TRACE_INFO(tracer_,
                   "this=" << static_cast<const void*>(this) << ", settings=maxCertCount=" << settings.maxCertCount);
}

CertificateStoreImpl::~CertificateStoreImpl()
{
    VYR_TRACE_INFO(tracer_, "this=" << static_cast<const void*>(this));
}

vyr::result_t CertificateStoreImpl::AddCertificate(ICertificate* certificate)
try
{
    if (!certificate)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);

    vyr::ByteRange body;
    vyr::Bytes thumbprint;
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetBody(&body));
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetThumbprint(HashType::Sha1, &thumbprint));

    SubjectCertificateParts parts;
    if (!asn1::der::GetSubjectKeyIdentifier(body, parts))
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "ExtractIndexablePartsFromCertificate() failed.");
    return cache_.AddCertificate(certificate, std::move(thumbprint), parts);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::DeleteCertificate(ICertificate* certificate)
try
{
    if (!certificate)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);

    vyr::Bytes thumbprint;
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetThumbprint(HashType::Sha1, &thumbprint));
    return cache_.DeleteCertificate(thumbprint);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::FindIssuerCandidateOf(ICertificate* certificate, Certificates* candidates)
try
{
    if (!certificate || !candidates)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);

    vyr::ByteRange body;
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetBody(&body), "Cannot get certificate body");
    CertificateParts parts;
    if (!asn1::der::GetAuthorityKeyIdentifier(body, parts))
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "ExtractSearchablePartsFromCertificate() failed.");

    *candidates = cache_.FindIssuerCandidateOf(parts);
    return candidates->empty() ? vyr::sFalse : vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::GetAllCertificates(Certificates* certificates)
try
{
    if (!certificates)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    *certificates = cache_.GetAllCertificates();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::SetSettings(const CertificateStoreSettings* settings)
try
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");
    VYR_TRACE_INFO(tracer_, "settings=maxCertCount=" << settings->maxCertCount);
    cache_.SetMaxCertCount(settings->maxCertCount);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::GetSettings(CertificateStoreSettings* settings)
try
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");
    settings->maxCertCount = cache_.GetMaxCertCount();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

} // namespace common

vyr::intrusive_ptr<vyr::IObject> CreateCertificateStore(const vyr::ObjectCreationArgs& args)
{
    const auto* initial = args.GetSettings<CertificateStoreSettings>();
    return vyr::MakeObject<common::CertificateStoreImpl, vyr::IObject>(args.GetTracer(),
                                                                       initial ? *initial : CertificateStoreSettings{});
}

} // namespace crypto::crypto_provider
