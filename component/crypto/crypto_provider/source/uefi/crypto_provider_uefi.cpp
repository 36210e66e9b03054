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
                                        bool) override
    {
        return vyr::sOK;
    }
};

} // namespace

vyr::intrusive_ptr<ICryptoProvider> CreateCryptoProvider(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<CryptoProviderImpl>(CreateCryptTracer(args.GetTracer()));
}

} // namespace crypto::crypto_provider::uefi
