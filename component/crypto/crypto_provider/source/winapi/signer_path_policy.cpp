#include <crypto/crypto_provider/signer_path_policy.h>

#include "common/chain_verdict.h"
#include "common/own_chain_creator.h"
#include "internal_factory.h"
#include "winapi/crypto_functions.h"

namespace crypto::crypto_provider {

namespace {

/// Every rule of a file's own path holds for a list signer's, the same validator's. No purpose is asked of the signer,
/// whose key usage is cRLSign, as OpenSSL asks none (RFC 5280 §6.3.3 (f)); the extended key usage of the paths that
/// its lists speak of is asked of every certificate of its path by the system trust layer's chain engine, as of theirs.
bool AcceptsSignerPath(const winapi::sys::Blob* path, uint32_t count, winapi::sys::FileTime time) noexcept
try
{
    vyr::vector_t<vyr::ByteRange> bodies;
    for (uint32_t i = 0; i < count; ++i)
        bodies.push_back(winapi::ToRange(path[i]));
    vyr::intrusive_ptr<ICertificateChain> chain;
    if (vyr::FAILED(
            common::OwnCertificateChainCreator(nullptr, Duplicates::Allow).CreateChain({}, bodies, chain.put())))
        return false;
    const vyr::intrusive_ptr<ICertificatePathValidator> validator = GetInternalFactory()->CreatePathValidator(nullptr);
    return common::ValidatePath(nullptr, *validator, *chain, KeyPurpose::Any, vyr::datetime::TimeValue(time)) ==
           vyr::sOK;
}
catch (...)
{
    return false;
}

/// Sets the policy, and takes it away as the module is unloaded unless another has been set since. Made after the
/// binding of the system's functions, it is destroyed before it.
struct Registration
{
    Registration() { winapi::api::SystemTrustSetSignerPathPolicy(&AcceptsSignerPath); }

    ~Registration()
    {
        const winapi::sys::PathPolicy replaced = winapi::api::SystemTrustSetSignerPathPolicy(nullptr);
        if (replaced != &AcceptsSignerPath)
            winapi::api::SystemTrustSetSignerPathPolicy(replaced);
    }
};

} // namespace

const char* UsageOf(KeyPurpose purpose) noexcept
{
    switch (purpose)
    {
    case KeyPurpose::ServerAuth:
        return "1.3.6.1.5.5.7.3.1";
    case KeyPurpose::ClientAuth:
        return "1.3.6.1.5.5.7.3.2";
    case KeyPurpose::CodeSigning:
        return "1.3.6.1.5.5.7.3.3";
    case KeyPurpose::EmailProtection:
        return "1.3.6.1.5.5.7.3.4";
    case KeyPurpose::TimeStamping:
        return "1.3.6.1.5.5.7.3.8";
    case KeyPurpose::OcspSigning:
        return "1.3.6.1.5.5.7.3.9";
    case KeyPurpose::Any:
        break;
    }
    return nullptr;
}

void RegisterSignerPathPolicy()
{
    if (winapi::LoadCryptoFunctions())
        static const Registration registration;
}

} // namespace crypto::crypto_provider
