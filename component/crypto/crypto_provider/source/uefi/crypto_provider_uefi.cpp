#include "common/crypto_provider_base.h"

#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::uefi {
namespace {

class CryptoProviderImpl : public common::CryptoProviderBase
{
public:
    using CryptoProviderBase::CryptoProviderBase;

    vyr::result_t VerifyFileSignature(const VerifiedFile&, bool, IFileVerificationResult**) override
    {
        VYR_RETURN(Tracer(), ProviderResult::NotSigned, "Not implemented");
    }

    vyr::result_t VerifyChainRevocation(ICertificateChain*, ICertificateStore*, const VerificationTimeStamp&, ChainType,
                                        bool, std::span<const vyr::Bytes>) override
    {
        return vyr::sOK;
    }
};

} // namespace

vyr::intrusive_ptr<ICryptoProvider> CreateCryptoProvider(const vyr::ObjectCreationArgs& args)
{
    // Its creation record carries the creator's locator alone, so an object provider of the creator is not asked.
    return vyr::MakeObject<CryptoProviderImpl>(
        CreateCryptTracer(vyr::GetInterface<vyr::ITracer>(args.GetLocator()).get()));
}

} // namespace crypto::crypto_provider::uefi
