/*
 * Carries out the provider's operations that can be done without the operating system: creating
 * certificates, stores and chains, building chains and judging them by a policy. Two makers given
 * at construction decide which classes of certificate and chain collection are used, and the
 * builder receives them too. A chain is built or wrapped first and then passed to
 * VerifyChainPolicy, which chooses the key purpose and leaves the findings to a path validator.
 * System stores and catalogues answer errNotImplemented here.
 */
#include "common/crypto_provider_base.h"

#include "common/certificate_chain_impl.h"
#include "common/certificate_chains_base.h"
#include "common/certificate_impl.h"
#include "common/chain_verdict.h"
#include "common/joint_chain_builder.h"
#include "common/own_chain_creator.h"
#include "internal_factory.h"
#include "openssl/public_key_cache.h"
#include "store/certificate_store_impl.h"

#include <vyr/framework.h>

namespace crypto::crypto_provider::common {

using vyr::datetime::TimeValue;

// Uses the module's own classes. The other constructor is for a provider that brings its own
// makers.
CryptoProviderBase::CryptoProviderBase(vyr::ITracer* tracer)
    : CryptoProviderBase(tracer, {&CreateNewCertificate, &CreateCertificateChains<CertificateChainImpl>})
{}

CryptoProviderBase::CryptoProviderBase(vyr::ITracer* tracer, ProviderObjectMakers makers)
    : tracer_(tracer), makers_(makers), keys_(openssl::PublicKeyCache::Share())
{}

vyr::result_t CryptoProviderBase::CreateCertificate(vyr::ByteRange body, ICertificate** certificate)
{
    // There is no try block here, so the maker has to turn its own exceptions into result codes,
    // as CreateNewCertificate does.
    return makers_.createCertificate(tracer_, body, certificate);
}

vyr::result_t CryptoProviderBase::CreateCertificateStore(ICertificateStore** store)
try
{
    *store = vyr::MakeObject<CertificateStoreImpl>(tracer_, CertificateStoreSettings{}).detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CryptoProviderBase::OpenSystemCertificateStore(const vyr::u16string_t&, std::uint32_t,
                                                             ICertificateStore**)
{
    // The output pointer is not touched, so the caller must look at the result before using it.
    return vyr::errNotImplemented;
}

vyr::result_t CryptoProviderBase::GetCatalogueVerifier(ICatalogueVerifier**)
{
    return vyr::errNotImplemented;
}

vyr::result_t CryptoProviderBase::BuildCertificateChain(ICertificate* certificate, ICertificateStore* untrustedStore,
                                                        const VerificationTimeStamp& timeToCheck,
                                                        bool allowNetworkUsageForUrlRetrieval, vyr::IObject* checker,
                                                        ITrustedCertificateProvider* trustedProvider,
                                                        ChainType chainType, ICertificateChains** chains)
{
    // The checker, the time and the chain type travel inside the status getter, the other inputs
    // in the request. Both are locals that stay alive until the builder returns.
    const CertificateStatusGetter statusGetter(tracer_, checker, timeToCheck, chainType);
    const ChainRequest request{certificate, untrustedStore, trustedProvider, statusGetter,
                               allowNetworkUsageForUrlRetrieval};
    return JointCertificateChainBuilder(tracer_, makers_).BuildCertificateChain(request, chains);
}

vyr::result_t CryptoProviderBase::VerifyChainPolicy(ChainPolicy policy, ICertificateChain* chain, TimeValue time)
{
    // Checked before the switch because path validation dereferences the chain.
    if (!chain)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "null chain");

    switch (policy)
    {
    case ChainPolicy::Content:
        // Content and Timestamp take the same path and differ just in the key purpose that the
        // certificates are checked for.
        return ValidatePath(chain, KeyPurpose::CodeSigning, time);
    case ChainPolicy::Timestamp:
        return ValidatePath(chain, KeyPurpose::TimeStamping, time);
    case ChainPolicy::SystemRoot:
        return IsSystemRoot(chain);
    case ChainPolicy::Cve_2020_0601:
        // The chain is not looked at, so sOK here is not a finding about it.
        VYR_TRACE_DEBUG(tracer_, "Omit Cve_2020_0601 policy check");
        return vyr::sOK;
    }
    // No case matched: the value is none of the four policies above.
    VYR_TRACE_ERROR(tracer_, "Unsupported policy " << policy);
    return vyr::errNotSupported;
}

vyr::result_t CryptoProviderBase::ValidatePath(ICertificateChain* chain, KeyPurpose purpose, TimeValue time)
{
    // A new validator is made for each call and released on return, so no state passes from one
    // validation to the next through it.
    vyr::intrusive_ptr<ICertificatePathValidator> validator;
    VYR_RETURN_IF_FAILED(tracer_, CreateCertificatePathValidator(validator.put()));
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // function of the namespace.
    return common::ValidatePath(tracer_, *validator, *chain, purpose, time);
}

vyr::result_t CryptoProviderBase::IsSystemRoot(ICertificateChain*)
{
    // Given without examining the chain, so a SystemRoot check that ends here fails for every
    // chain.
    VYR_RETURN(tracer_, ProviderResult::Untrusted, "(Not supported on this OS)");
}

vyr::result_t CryptoProviderBase::WrapExistingChain(const vyr::vector_t<vyr::ByteRange>& bodies, ChainStatus status,
                                                    ICertificateChain** chain)
try
{
    // The chain exists already and is taken as it stands: a body that occurs twice is kept, where
    // Duplicates::Refuse would reject it. The status is also the caller's; no validation is run
    // here.
    const OwnCertificateChainCreator creator(tracer_, Duplicates::Allow);
    VYR_RETURN_IF_FAILED(tracer_, creator.CreateChain(status, bodies, chain));
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CryptoProviderBase::WrapExistingChains(const ChainList& chains, ChainsOrigin origin,
                                                     ICertificateChains** collection)
try
{
    const OwnCertificateChainCreator creator(tracer_, Duplicates::Allow);
    // The collection comes from the provider's own maker, so wrapped chains end up in the same
    // class of collection as the provider was set up with.
    VYR_RETURN_IF_FAILED(tracer_, creator.CreateChains(makers_.createChains, origin, chains, collection));
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CryptoProviderBase::CreateCertificatePathValidator(ICertificatePathValidator** validator)
try
{
    *validator = GetInternalFactory()->CreatePathValidator(tracer_).detach();
    // The reference was detached from its holder, so the caller now owns the validator;
    // ValidatePath keeps it in an intrusive_ptr for that reason.
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

} // namespace crypto::crypto_provider::common
