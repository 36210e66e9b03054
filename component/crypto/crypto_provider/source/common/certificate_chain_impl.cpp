/*
 * Keeps a certificate chain as a list of elements in the order of adding, with a status for each
 * element and another for the chain. A certificate, a body and the elements of another chain all
 * enter through Append, which wraps the certificate in a new element. The certificates are shared
 * by pointer and not copied, while an element and its status belong to one chain.
 */
#include "common/certificate_chain_impl.h"

#include "common/certificate_impl.h"
#include "common/certificate_in_chain_base.h"

#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::common {
namespace {

// Adds a status to the forwarding base, so one certificate can carry different findings in two
// chains.
class CertificateInChain : public CertificateInChainBase
{
public:
    CertificateInChain(vyr::ITracer* tracer, ICertificate* certificate)
        : CertificateInChainBase(certificate), tracer_(tracer)
    {}

    vyr::result_t GetStatusFlags(ChainStatus* status) override
    {
        *status = status_;
        return vyr::sOK;
    }

    vyr::result_t SetStatusFlags(ChainStatus status) override
    {
        VYR_TRACE_INFO(tracer_, "statusFlags=" << status);
        status_ = status;
        return vyr::sOK;
    }

private:
    vyr::TracerHolder tracer_;
    ChainStatus status_;
};

} // namespace

vyr::result_t CertificateChainImpl::GetCertificatesCount(std::uint32_t* count)
{
    *count = static_cast<std::uint32_t>(elements_.size());
    return vyr::sOK;
}

// The temporary pointer takes a reference of its own and detaches it, so the caller owns that
// reference and must release it. In a chain of three, index 2 is the last valid one and 3 gives
// errOutOfRange.
vyr::result_t CertificateChainImpl::GetCertificate(std::uint32_t index, ICertificateInChain** element)
{
    if (index >= elements_.size())
        VYR_RETURN_RESULT(tracer_, vyr::errOutOfRange);
    *element = vyr::intrusive_ptr(elements_[index]).detach();
    return vyr::sOK;
}

vyr::result_t CertificateChainImpl::AddCertificate(ICertificate* certificate, Duplicates duplicates)
try
{
    // A different body gives sFalse and not an error, so the test is for sOK itself. A comparison
    // that fails counts as different.
    const auto isTheSame = [&](const auto& element) { return certificate->IsTheSame(element.get()) == vyr::sOK; };
    if (duplicates == Duplicates::Refuse && std::any_of(elements_.begin(), elements_.end(), isTheSame))
        VYR_RETURN_RESULT(tracer_, vyr::errFound);
    Append(certificate);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

void CertificateChainImpl::Append(ICertificate* certificate)
{
    elements_.push_back(vyr::MakeObject<CertificateInChain>(tracer_, certificate));
}

// A count above the size copies the whole chain: 5 asked of 3 gives 3. The chain's status is
// carried over, but the new elements start with their own status and the trust flag starts unset.
vyr::result_t CertificateChainImpl::PartiallyDuplicate(std::uint32_t count, ICertificateChain** chain)
try
{
    auto duplicate = vyr::MakeObject<CertificateChainImpl>(tracer_);
    for (size_t i = 0; i < count && i < elements_.size(); ++i)
        duplicate->Append(elements_[i]->GetCertificate());
    duplicate->status_ = status_;
    *chain = duplicate.detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

ICertificateInChain* CertificateChainImpl::GetLastCertificate()
{
    // A borrowed pointer, unlike the one from GetCertificate: no reference is added for the
    // caller.
    return elements_.empty() ? nullptr : elements_.back().get();
}

vyr::result_t CertificateChainImpl::AddNewCertificate(vyr::ByteRange body, Duplicates duplicates)
{
    vyr::intrusive_ptr<ICertificate> certificate;
    VYR_RETURN_IF_FAILED(tracer_, CreateNewCertificate(tracer_, body, certificate.put()));
    return AddCertificate(certificate.get(), duplicates);
}

vyr::result_t CertificateChainImpl::GetChainStatusFlags(ChainStatus* status)
{
    *status = status_;
    return vyr::sOK;
}

vyr::result_t CertificateChainImpl::SetChainStatusFlags(ChainStatus status)
{
    VYR_TRACE_INFO(tracer_, "statusFlags=" << status);
    status_ = status;
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::common
