// The walk of path validation (RFC 5280 §6.1) from the trust anchor down to the end entity.
#pragma once

#include "validation/name_constraint.h"
#include "validation/policy_validator.h"

#include <internal/crypto_provider/path_validator.h>
#include <vyr/implements.h>

namespace crypto::crypto_provider::certificate {

/// A failed check is a flag and never ends the walk, so one validation reports everything. The anchor's own validity,
/// extended key usage and constraints count, in the manner of RFC 5937. One thread uses a validator at a time.
class PathValidator : public vyr::Implements<ICertificatePathValidator>
{
public:
    explicit PathValidator(vyr::ITracer* tracer);

    vyr::result_t ValidateCertificateChain(ICertificateChain* chain, KeyPurpose purpose, vyr::datetime::TimeValue time,
                                           PolicyList* validPolicies) override;

private:
    /// The end entity comes first.
    using Elements = vyr::vector_t<vyr::intrusive_ptr<ICertificateInChain>>;

    enum class Role
    {
        Single,
        TrustAnchor,
        Intermediate,
        EndEntity,
    };

    vyr::result_t ReadElements(ICertificateChain& chain, Elements& elements) const;
    vyr::result_t ValidateElements(const Elements& elements, ChainStatus& status, PolicyList* validPolicies);
    vyr::result_t ValidatePath(const Elements& elements, ChainStatus& status);
    vyr::result_t ProcessElement(ICertificateInChain& element, Role role, ChainStatus& chainStatus);
    vyr::result_t ProcessCertificate(ParsedCertificate& certificate, Role role, ChainStatus& status);

    vyr::result_t ProcessSingleCertChain(const ParsedCertificate& certificate, ChainStatus& status) const;
    vyr::result_t ProcessRootCertificate(const ParsedCertificate& anchor, ChainStatus& status);
    vyr::result_t ApplyTrustAnchorConstraints(const ParsedCertificate& anchor, ChainStatus& status);
    vyr::result_t BasicCertificateProcessing(ParsedCertificate& certificate, bool isLast, ChainStatus& status);
    void PrepareForNextCertificate(const ParsedCertificate& certificate, ChainStatus& status);
    void WrapUp(const ParsedCertificate& certificate, ChainStatus& status);

    void CollectNameConstraints(const ParsedCertificate& certificate, ChainStatus& status);
    void ConsumePathLength(const ParsedCertificate& certificate, ChainStatus& status);

    vyr::TracerHolder tracer_;

    // The inputs and the state of the running validation.
    KeyPurpose purpose_ = KeyPurpose::Any;
    vyr::datetime::TimeValue time_{};
    std::uint32_t maxPathLength_ = 0;
    vyr::vector_t<NameConstraint> nameConstraints_;
    X501Name workingIssuerName_;
    vyr::Bytes trustAnchorFingerprint_;
    PolicyValidator policyValidator_;
};

} // namespace crypto::crypto_provider::certificate
