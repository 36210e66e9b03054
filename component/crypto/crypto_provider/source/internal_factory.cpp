/*
 * Hands out the process-wide factory, whose methods forward to the concrete chain builder, path
 * validator, hash calculator and digest verifier.
 */
#include "internal_factory.h"

#include "validation/path_validator.h"

#include <vyr/framework.h>
#include <vyr/singleton.h>

namespace crypto::crypto_provider {
namespace {

class InternalFactory final : public IInternalFactory
{
public:
    vyr::intrusive_ptr<ICertificateChainBuilder> CreateCertificateChainBuilder(vyr::ITracer* tracer) override
    {
        return winapi::CreateCertificateChainBuilder(tracer);
    }

    vyr::intrusive_ptr<ICertificatePathValidator> CreatePathValidator(vyr::ITracer* tracer) override
    {
        return vyr::MakeObject<certificate::PathValidator>(tracer);
    }

    vyr::intrusive_ptr<IProviderHashCalculator> CreateHashCalculator(hash::HashClassId id) override
    {
        // The namespace is spelled out because the bare name would find this method itself and
        // recurse without end. An unknown id gives null, which the check turns into an exception.
        auto calculator = crypto_provider::CreateHashCalculator(id);
        VYR_CHECK(calculator);
        return calculator;
    }

    vyr::intrusive_ptr<IDigestVerifier> CreateDigestVerifier(vyr::ITracer* tracer) override
    {
        return openssl::CreateDigestVerifier(tracer);
    }
};

// With constinit there is no dynamic initialization, so other static initializers do not depend on
// its order.
constinit vyr::Singleton<InternalFactory> factory;

} // namespace

IInternalFactory* GetInternalFactory()
{
    return &factory.Get();
}

} // namespace crypto::crypto_provider
