// The qel service, which makes signature verifiers over the host's roots and the current revocation databases.
#pragma once

#include <crypto/qel/signature_verifier.h>

namespace crypto::qel {

/// Needs ITrustedRootsProvider and takes ITestRootsProvider at creation; asks for IQelCrlProvider on every request.
inline constexpr vyr::clsid_t kQelServiceClassId = 0x314B9BD4;

/// Exactly one must be given. It decides only what happens when no container can be had from a CRL provider.
enum class CreateVerifierOption : std::uint32_t
{
    RevocationDatabaseIsRequired = 0x1,
    RevocationDatabaseIsOptional = 0x2,
};
VYR_DECLARE_FLAGS(CreateVerifierOptions, CreateVerifierOption);

/// May be called from several threads at once.
struct IQelService : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x498B121B;

    /// The verifier keeps the roots of `classId` and the revocation databases as they are now.
    virtual vyr::result_t CreateVerifier(std::uint32_t classId, CreateVerifierOptions creationOptions,
                                         vyr::intrusive_ptr<IQelSignatureVerifier>& verifier) = 0;
};

} // namespace crypto::qel
