// Chain building by the system's engine.
#include "certificate_chain_builder.h"
#include "winapi/certificate_chains_impl.h"
#include "winapi/certificate_impl.h"
#include "winapi/certificate_store_impl.h"
#include "winapi/chain_corrections.h"
#include "winapi/trust_errors.h"
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

namespace {

// Extended key usages in dotted form, as the system expects them: code signing ends in 3 and time
// stamping in 8.
constexpr const char* kCodeSigningUsage = "1.3.6.1.5.5.7.3.3";
constexpr const char* kTimeStampingUsage = "1.3.6.1.5.5.7.3.8";

// Accepts certificates and stores of any implementation, brings them into the form that the
// system's engine takes, and wraps the engine's answer as ICertificateChains.
class CertificateChainBuilderImpl : public vyr::Implements<ICertificateChainBuilder>
{
public:
    explicit CertificateChainBuilderImpl(vyr::ITracer* tracer) : tracer_(CreateCryptTracer(tracer)) {}

    vyr::result_t BuildChainWithSystemStore(ICertificate* certificate, ICertificateStore* additionalStore,
                                            vyr::datetime::TimeValue time, ChainType chainType,
                                            bool allowNetworkRetrieval, ICertificateChains** chains) override;

private:
    // Each gives the object itself when it is of this provider, else a copy that is.
    vyr::result_t ToSystemCertificate(ICertificate* certificate, IInternalCertificate** result) const;
    vyr::result_t ToSystemStore(ICertificateStore* store, ICertificateStoreInit** result) const;

    vyr::TracerHolder tracer_;
};

/// Null on failure.
ChainContextHolder BuildChainByOs(const sys::CertContext* certificate, sys::CertStore* store, sys::FileTime time,
                                  ChainType chainType, bool allowNetworkRetrieval)
{
    // Any type other than Content is built for time stamping. The parameters below point at this
    // local variable, so it must live until the engine has returned.
    const char* const usage = chainType == ChainType::Content ? kCodeSigningUsage : kTimeStampingUsage;
    const sys::ChainParameters parameters{.requestedUsage = {1, &usage}};

    // Together these make the engine hand over the alternatives that it ranks lower as well,
    // instead of the best chain alone.
    uint32_t flags = sys::kChainDisableQualityFiltering | sys::kChainReturnLowerQuality;
    // Without the network the engine still uses what the system has cached, so the same
    // certificate may give a complete chain on one machine and a partial one on another.
    if (!allowNetworkRetrieval)
        flags |= sys::kChainCacheOnlyUrlRetrieval;
    // Zero stands for the present: the flag is left out and the engine gets a null time. With the
    // flag, the engine holds the given time against the end certificate, but judges the issuers by
    // the current time.
    if (time != 0)
        flags |= sys::kChainTimestampTime;

    // The call's own return value is not looked at. The pointer stays null when the engine fails,
    // and the empty holder made from it is what tells the caller.
    const sys::ChainContext* context = nullptr;
    api::CertGetCertificateChain(nullptr, certificate, time != 0 ? &time : nullptr, store, &parameters, flags, nullptr,
                                 &context);
    return ChainContextHolder(context);
}

vyr::result_t CertificateChainBuilderImpl::BuildChainWithSystemStore(ICertificate* certificate,
                                                                     ICertificateStore* additionalStore,
                                                                     vyr::datetime::TimeValue time, ChainType chainType,
                                                                     bool allowNetworkRetrieval,
                                                                     ICertificateChains** chains)
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "Building chain with system store, chainType=" << static_cast<uint32_t>(chainType));
    if (!certificate)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);

    // These references keep the certificate context and the store handle alive while the engine
    // works, which matters when they belong to copies made just for this call.
    vyr::intrusive_ptr<IInternalCertificate> systemCertificate;
    vyr::intrusive_ptr<ICertificateStoreInit> store;
    VYR_PASS_IF_FAILED(ToSystemCertificate(certificate, systemCertificate.put()));
    VYR_PASS_IF_FAILED(ToSystemStore(additionalStore, store.put()));

    const sys::FileTime ticks = time.count();
    ChainContextHolder context =
        BuildChainByOs(systemCertificate->GetCertificateContext(), store ? store->GetStoreHandle() : nullptr, ticks,
                       chainType, allowNetworkRetrieval);
    if (!context)
        return TraceSystemError(tracer_, "cannot create certificate chain");

    // Has validity judged again for the requested time, since the engine did not apply it to the
    // whole chain. The collected chains point into the context, so this has to come before the
    // context is moved into the result object below.
    if (ticks != 0)
    {
        SimpleChains simpleChains;
        VYR_RETURN_IF_FAILED(tracer_, CollectSimpleChains(tracer_, *context, simpleChains));
        RecheckTimeValidity(simpleChains, ticks);
    }
    *chains = vyr::MakeObject<CertificateChainsImpl>(tracer_, std::move(context)).detach();
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateChainBuilderImpl::ToSystemCertificate(ICertificate* certificate,
                                                               IInternalCertificate** result) const
{
    // On success the caller gets another reference to the same object, and nothing is parsed
    // again.
    if (vyr::SUCCEEDED(vyr::QueryInterface(certificate, result)))
        return vyr::sOK;

    // A foreign certificate is parsed again from its encoded bytes. The interface query at the end
    // takes its own reference, so the result outlives the local `copy`.
    vyr::ByteRange body;
    vyr::intrusive_ptr<ICertificate> copy;
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetBody(&body));
    VYR_RETURN_IF_FAILED(tracer_, CreateNewCertificate(tracer_, body, copy.put()));
    VYR_RETURN_IF_FAILED(tracer_, vyr::QueryInterface(copy, result),
                         "Created certificate does not provide IInternalCertificate iface");
    return vyr::sOK;
}

vyr::result_t CertificateChainBuilderImpl::ToSystemStore(ICertificateStore* store, ICertificateStoreInit** result) const
{
    if (vyr::SUCCEEDED(vyr::QueryInterface(store, result)))
        return vyr::sOK;

    // The copy is a snapshot: certificates added to the original store later are not seen. One
    // certificate that cannot be added fails the whole call, so the engine is not given a store
    // with gaps.
    Certificates certificates;
    vyr::intrusive_ptr<ICertificateStore> copy;
    VYR_RETURN_IF_FAILED(tracer_, store->GetAllCertificates(&certificates));
    VYR_RETURN_IF_FAILED(tracer_, CreateInMemoryCertificateStore(tracer_, copy.put()));
    for (const auto& certificate : certificates)
        VYR_RETURN_IF_FAILED(tracer_, copy->AddCertificate(certificate.get()));
    VYR_RETURN_IF_FAILED(tracer_, vyr::QueryInterface(copy, result));
    return vyr::sOK;
}

} // namespace

// The class is local to this unit, so other code gets a builder only through here. Nothing is
// caught, so an exception from making the object reaches the caller.
vyr::intrusive_ptr<ICertificateChainBuilder> CreateCertificateChainBuilder(vyr::ITracer* tracer)
{
    VYR_TRACE_DEBUG(tracer, "Real implementation of CertificateChainBuilderImpl is used!");
    return vyr::MakeObject<CertificateChainBuilderImpl>(tracer);
}

} // namespace crypto::crypto_provider::winapi
