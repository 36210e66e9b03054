/*
 * Holds the elements of a chain together with their certificate contexts, and answers for the
 * status of the chain as a whole. A derived class supplies the system's record through
 * GetSimpleChain; with a record, the low error bits are read from and written to it, and without
 * one status_ alone counts.
 */
#include "winapi/chain_base.h"

#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

vyr::result_t ChainBase::GetCertificatesCount(uint32_t* count)
{
    *count = static_cast<uint32_t>(children_.size());
    return vyr::sOK;
}

vyr::result_t ChainBase::GetCertificate(uint32_t index, ICertificateInChain** element)
{
    // With three children, index 2 is the last one accepted. The temporary pointer made below
    // takes a reference of its own, which detach hands to the caller.
    if (index >= children_.size())
        VYR_RETURN_RESULT(tracer_, vyr::errOutOfRange);
    *element = vyr::intrusive_ptr(children_[index].element).detach();
    return vyr::sOK;
}

vyr::result_t ChainBase::GetChainStatusFlags(ChainStatus* status)
{
    *status = status_;
    if (const sys::SimpleChain* chain = GetSimpleChain())
        *status = {MergeErrors(chain->status, status_.errors), status_.infos.Without(ChainInfos(kSystemStatusBits))};
    return vyr::sOK;
}

vyr::result_t ChainBase::SetChainStatusFlags(ChainStatus status)
{
    VYR_TRACE_INFO(tracer_, "statusFlags=" << status);
    // The record takes the low 32 error bits only; the assignment below keeps the rest.
    if (sys::SimpleChain* chain = GetSimpleChain())
        StoreErrors(status.errors, chain->status);
    status_ = status;
    return vyr::sOK;
}

vyr::result_t ChainBase::GetCertificateContexts(CertContexts* contexts)
try
{
    contexts->clear();
    for (const Child& child : children_)
        contexts->push_back(child.context);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

void ChainBase::AppendChild(vyr::intrusive_ptr<ICertificate> certificate, const sys::CertContext* context,
                            SharedTrustStatus trustStatus)
{
    children_.push_back(
        {vyr::MakeObject<CertificateInChain>(tracer_, std::move(certificate), std::move(trustStatus)), context});
}

vyr::result_t ChainBase::AppendNewChild(const sys::CertContext* context, const SharedTrustStatus& trustStatus)
{
    vyr::intrusive_ptr<ICertificate> certificate;
    // Made before anything is appended, so a failure leaves the chain as it was. Certificate and
    // element get the same trust status.
    VYR_RETURN_IF_FAILED(tracer_, CreateNewCertificate(tracer_, context, trustStatus, certificate.put()));
    AppendChild(std::move(certificate), context, trustStatus);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::winapi
