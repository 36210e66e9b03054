// The caller's source of trust anchors for one verification.
#pragma once

#include <vyr/object.h>
#include <vyr/range.h>
#include <vyr/vector.h>

namespace crypto::chain_verifier {

using CertificateBodies = vyr::vector_t<vyr::Bytes>;

struct ITrustedCertificateProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xC2B2696F;

    /// The DER bodies of the trusted certificates that may have issued `child`; the verifier checks the signatures.
    /// A failure, or a body that is no certificate, fails the verification.
    virtual vyr::result_t FindParentCertificates(vyr::ByteRange child, CertificateBodies& parents) = 0;
};

/// The same for a provider that serves several sets of anchors, and is told which by the caller's context.
struct IContextTrustedCertificateProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x5B0C93E6;

    virtual vyr::result_t FindParentCertificates(std::uint32_t context, const vyr::ByteRange& child,
                                                 CertificateBodies& parents) = 0;
};

} // namespace crypto::chain_verifier
