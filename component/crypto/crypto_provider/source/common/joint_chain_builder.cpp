/*
 * Gets the chains for a certificate in up to two attempts. The module's own builder runs first and
 * counts as successful only when the checker's verdicts or the trusted store settled a chain.
 * Otherwise its chains are dropped, its failure is traced, and the system's engine builds afresh
 * from the same request. The caller's pointer is written only after one of the two has succeeded.
 */
#include "common/joint_chain_builder.h"

#include "common/external_store_wrapper.h"
#include "common/own_chain_builder.h"
#include "internal_factory.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::common {
namespace {

void TraceIgnoredFailure(vyr::ITracer* tracer, vyr::TraceLevel level, vyr::result_t result, const char* message = "")
{
    VYR_TRACE(tracer, level, "result=" << vyr::FormatResult(result) << ", message=" << message);
}

} // namespace

JointCertificateChainBuilder::JointCertificateChainBuilder(vyr::ITracer* tracer, ProviderObjectMakers makers)
    : tracer_(tracer), makers_(makers)
{}

vyr::result_t JointCertificateChainBuilder::BuildCertificateChain(const ChainRequest& request,
                                                                  ICertificateChains** chains) const
{
    if (!request.certificate || !chains)
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidArgument);

    // Null covers errors, exceptions and a build without a verdict alike; none of them reaches the
    // caller, because the second attempt decides the result.
    auto own = BuildWithOwnBuilder(request);
    if (!own)
        return BuildWithSystemEngine(request, chains);
    *chains = own.detach();
    return vyr::sOK;
}

vyr::intrusive_ptr<ICertificateStore>
JointCertificateChainBuilder::WrapTrustedProvider(ITrustedCertificateProvider* provider) const
try
{
    if (!provider)
        return nullptr;
    // The wrapper keeps a plain pointer to the provider, which is enough because it is used within
    // one build.
    return vyr::MakeObject<ExternalCertificateStoreWrapper>(tracer_, provider, makers_.createCertificate);
}
catch (...)
{
    TraceIgnoredFailure(tracer_, vyr::TraceLevel::Error, vyr::ManageException(tracer_));
    // Without the wrapper the own builder still runs, with the untrusted store alone.
    return nullptr;
}

vyr::intrusive_ptr<ICertificateChains>
JointCertificateChainBuilder::BuildWithOwnBuilder(const ChainRequest& request) const
try
{
    const auto trustedStore = WrapTrustedProvider(request.trustedProvider);
    VYR_TRACE_INFO(tracer_, "Building chain with external store");

    auto chains = makers_.createChains(tracer_, ChainsOrigin::Own);
    // The builder keeps a plain pointer to the collection, so `chains` has to be declared before
    // it.
    OwnCertificateChainBuilder builder(chains.get(), tracer_, openssl::CreateDigestVerifier(tracer_));
    const vyr::result_t result =
        builder.BuildChains({request.untrustedStore, trustedStore.get()}, request.statusGetter, request.certificate);
    // NoCustomStatus needs its own test: the collection may then hold an unclassified or
    // unfinished chain, which must not pass for an answer.
    if (vyr::SUCCEEDED(result) && result != ProviderResult::NoCustomStatus)
        return chains;

    TraceIgnoredFailure(tracer_, vyr::TraceLevel::Debug, result, "Failed to build chain with external store.");
    return nullptr;
}
catch (...)
{
    TraceIgnoredFailure(tracer_, vyr::TraceLevel::Error, vyr::ManageException(tracer_));
    return nullptr;
}

vyr::result_t JointCertificateChainBuilder::BuildWithSystemEngine(const ChainRequest& request,
                                                                  ICertificateChains** chains) const
{
    VYR_TRACE_INFO(tracer_, "Building chain with system store");
    const CertificateStatusGetter& getter = request.statusGetter;
    const auto engine = GetInternalFactory()->CreateCertificateChainBuilder(tracer_);

    vyr::intrusive_ptr<ICertificateChains> built;
    const vyr::result_t result = engine->BuildChainWithSystemStore(
        request.certificate, request.untrustedStore, getter.GetTimeToCheck().GetSigningTime(), getter.GetChainType(),
        request.allowNetworkUsageForUrlRetrieval, built.put());
    // There is no further fallback, so this failure goes to the caller.
    VYR_RETURN_IF_FAILED(tracer_, result, "ICertificateChainBuilder::BuildChainWithSystemStore() failed.");
    *chains = built.detach();
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::common
