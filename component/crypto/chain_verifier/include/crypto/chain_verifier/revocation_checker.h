// The revocation service that a host provides to the chain verifier.
#pragma once

#include <vyr/async_operation.h>
#include <vyr/datetime.h>
#include <vyr/range.h>

#include <span>

namespace crypto::chain_verifier {

enum class RevocationStatus : std::uint32_t
{
    NotRevoked = 0,
    Revoked = 1,
    /// Any other value means the same.
    Unknown = 2,
};

struct ICertificatesRevocationCheckerCallback : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xE79832EC;

    /// The answer for the chain as a whole.
    virtual vyr::result_t CertificateChecked(RevocationStatus resultStatus) = 0;
    virtual vyr::result_t CheckFailed(vyr::result_t error) = 0;
};

struct ICertificatesRevocationChecker : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xFB248FA5;

    /// Keeps the next operation in its slot; the module never calls it.
    virtual vyr::result_t Reserved() { return vyr::errNotImplemented; }

    /// `certificates` are the DER bodies of a validated chain, the trust anchor first; they and `ocspResponse` are
    /// valid during the call only. After a success the service reports exactly once, on any thread, possibly before
    /// this returns and also after Cancel. The controller's Wait returns when it has.
    virtual vyr::result_t CheckCertificatesRevocation(std::span<const vyr::ByteRange> certificates,
                                                      vyr::ByteRange ocspResponse, std::uint32_t revocationCheckPolicy,
                                                      vyr::datetime::TimeValue time,
                                                      ICertificatesRevocationCheckerCallback* callback,
                                                      vyr::IAsyncOperationController** controller) = 0;
};

} // namespace crypto::chain_verifier
