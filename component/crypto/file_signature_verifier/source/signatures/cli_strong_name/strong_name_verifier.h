// The strong name of a .NET assembly (ECMA-335 II.6.2.1.3): a signature by a bare RSA key, which the caller's checker
// must know. In the enhanced form that key signs a second key, and the second one the image.
#pragma once

#include "signature_verification_data.h"

#include <vyr/service_locator.h>

namespace filesystem_services::cli {

struct ImageContext;
struct StrongNameKey;

struct IStrongNameVerifier
{
    virtual ~IStrongNameVerifier() = default;

    /// Writes the verdict into the record: sOK when it is trusted, else sFalse. The key is judged before the content,
    /// so after a failure or an exception the flags must not be believed.
    virtual vyr::result_t VerifySignatureByIo(IStreamReader* reader, SignatureVerificationData& data) = 0;
};

/// Keeps nothing between calls.
class StrongNameVerifierImpl final : public IStrongNameVerifier
{
public:
    StrongNameVerifierImpl(vyr::IServiceLocator* locator, vyr::ITracer* tracer) : locator_(locator), tracer_(tracer) {}

    vyr::result_t VerifySignatureByIo(IStreamReader* reader, SignatureVerificationData& data) override;

private:
    vyr::result_t InternalVerifySignatureByIo(IStreamReader& reader, SignatureVerificationData& data) const;
    vyr::result_t ReadSignature(ImageContext& context) const;

    vyr::result_t VerifyHash(const ImageContext& context, SignatureVerificationData& data) const;
    vyr::result_t VerifyIdentityKeyTrust(const StrongNameKey& identity, SignatureVerificationData& data) const;
    vyr::result_t VerifyClassic(const ImageContext& context, const StrongNameKey& identity) const;
    vyr::result_t VerifyEnhanced(const ImageContext& context, const StrongNameKey& identity) const;
    vyr::result_t VerifyStrongNameDigest(const HashValue& digest, const StrongNameKey& key,
                                         vyr::ByteRange signature) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
};

} // namespace filesystem_services::cli
