/*
 * Grows a chain one certificate at a time. AddNewCertificate parses bytes and passes the
 * certificate to AddCertificate; that method and PartiallyDuplicate both end in AppendElement, the
 * one place that adds elements. The children, `records_` and the array in `chain_` must agree
 * index by index, because the system reads the chain through `chain_` alone.
 */
#include "winapi/certificate_chain_custom_impl.h"

#include <vyr/framework.h>
#include <vyr/holders.h>

namespace crypto::crypto_provider::winapi {

CertificateChainCustomImpl::CertificateChainCustomImpl(vyr::ITracer* tracer) : ChainBase(tracer)
{
    chain_.status.errors = sys::kTrustPartialChain;
}

vyr::result_t CertificateChainCustomImpl::AddCertificate(ICertificate* certificate, Duplicates duplicates)
try
{
    if (!certificate)
        VYR_RETURN(Tracer(), vyr::errInvalidArgument);
    for (const Child& child : Children())
    {
        // Only a plain sOK counts as the same certificate; sFalse or a failed comparison lets the
        // addition go on.
        if (duplicates == Duplicates::Refuse && certificate->IsTheSame(child.element.get()) == vyr::sOK)
            VYR_RETURN_RESULT(Tracer(), vyr::errFound);
    }

    vyr::intrusive_ptr<IInternalCertificate> internal;
    VYR_RETURN_IF_FAILED(Tracer(), vyr::QueryInterface(certificate, internal.put()));
    AppendElement(certificate, {.certificate = internal->GetCertificateContext()});
    return vyr::sOK;
}
VYR_CATCH_ALL(Tracer())

vyr::result_t CertificateChainCustomImpl::PartiallyDuplicate(uint32_t count, ICertificateChain** chain)
try
{
    auto duplicate = vyr::MakeObject<CertificateChainCustomImpl>(Tracer());
    // A count beyond the end is cut: of three certificates, a count of 2 copies the first two and
    // a count of 5 copies all three. Records are copied by value, so later status changes in one
    // chain do not show in the other.
    for (uint32_t i = 0; i < count && i < records_.size(); ++i)
        duplicate->AppendElement(Children()[i].element->GetCertificate(), *records_[i]);
    duplicate->chain_.status = chain_.status;
    duplicate->CopyOwnStatus(*this);
    *chain = duplicate.detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(Tracer())

ICertificateInChain* CertificateChainCustomImpl::GetLastCertificate()
{
    return Children().empty() ? nullptr : Children().back().element.get();
}

vyr::result_t CertificateChainCustomImpl::AddNewCertificate(vyr::ByteRange body, Duplicates duplicates)
{
    vyr::intrusive_ptr<ICertificate> certificate;
    VYR_RETURN_IF_FAILED(Tracer(), CreateNewCertificate(Tracer(), body, certificate.put()));
    return AddCertificate(certificate.get(), duplicates);
}

void CertificateChainCustomImpl::AppendElement(ICertificate* certificate, const sys::ChainElement& record)
{
    // However this ends, the records and the simple chain agree with the elements.
    const vyr::scope_guard publish([this] {
        // If AppendChild throws with two elements present, `records_` already holds three and is
        // cut back to two. The array pointer is set again because push_back may have moved the
        // array.
        records_.resize(Children().size());
        chain_.elements = records_.data();
        chain_.elementCount = static_cast<uint32_t>(records_.size());
    });

    // The status pointer shares ownership of the whole record, so whoever holds it keeps the
    // record alive, while `records_` keeps only a plain pointer.
    const auto copy = std::make_shared<sys::ChainElement>(record);
    records_.push_back(copy.get());
    AppendChild(certificate, record.certificate, SharedTrustStatus(copy, &copy->status));
}

} // namespace crypto::crypto_provider::winapi
