#include "revocation.h"

#include "stores.h"

#include <system_trust/chain.h>

#include <algorithm>

namespace system_trust {

namespace {

/// The signer chooses the certificates among which an issuer is sought, so the signatures tried are limited. A list has
/// one issuer, a few where its CA has renewed the key.
constexpr size_t kMaxIssuersTried = 32;

bool PointsAtRevocationData(const Certificate& certificate)
{
    const Owned<STACK_OF(OPENSSL_STRING), X509_email_free> responders(X509_get1_ocsp(certificate.Native()));
    return responders || certificate.HasExtension(NID_crl_distribution_points);
}

/// Every candidate that signed the certificate. They share a key, but not the right to sign CRLs.
Certificates FindIssuers(const Certificate& certificate, const Certificates& candidates)
{
    Certificates issuers;
    size_t tried = 0;
    for (const CertificatePtr& candidate : candidates)
    {
        if (!certificate.NamesIssuer(*candidate) || Contains(issuers, *candidate))
            continue;
        if (tried++ == kMaxIssuersTried)
            break;
        if (certificate.IsSignedBy(*candidate))
            issuers.push_back(candidate);
    }
    return issuers;
}

/// The certificates that the caller vouches for come first, so that no flood of others can hide them.
Certificates CollectCandidates(const Configuration& configuration, std::span<const CertContext* const> certificates,
                               const RevocationParameters& parameters)
{
    Certificates candidates;
    for (const CertContext* context : certificates)
        candidates.push_back(CertificateOf(context));
    if (parameters.issuer)
        candidates.push_back(CertificateOf(parameters.issuer));
    candidates.insert(candidates.end(), configuration.roots.begin(), configuration.roots.end());
    for (CertStore* store : std::span(parameters.stores, parameters.storeCount))
        AppendCertificates(store, candidates);
    return candidates;
}

} // namespace

uint32_t CheckRevocation(const Configuration& configuration, const Certificate& certificate,
                         const Certificates& issuers, FileTime time, uint32_t* reason)
{
    bool cleared = false;
    const Crl* newestRevoking = nullptr;
    for (const auto& crl : configuration.crls)
    {
        const auto issuedTheList = [&](const CertificatePtr& issuer) { return crl->IsIssuedBy(*issuer); };
        if (std::none_of(issuers.begin(), issuers.end(), issuedTheList))
            continue;
        if (const std::optional<uint32_t> revocation = crl->RevocationReason(certificate, time))
        {
            // An issuer may change the reason of a revocation later, to keyCompromise once it learns of one, so the
            // newest list that shows it gives the reason, whatever order the lists were given in.
            if (!newestRevoking || crl->IssuedAt() > newestRevoking->IssuedAt())
            {
                newestRevoking = crl.get();
                if (reason)
                    *reason = *revocation;
            }
            continue;
        }
        cleared = cleared || crl->IsConclusiveFor(certificate, time);
    }
    if (newestRevoking)
        return kErrorRevoked;
    if (cleared)
        return 0;
    return PointsAtRevocationData(certificate) ? kErrorRevocationOffline : kErrorNoRevocationCheck;
}

bool CertVerifyRevocation(uint32_t, uint32_t revocationType, uint32_t count, const CertContext* const* certificates,
                          uint32_t, const RevocationParameters* parameters, RevocationStatus* status)
{
    if (!status)
        return Fail<bool>(kErrorInvalidArgument);

    // Callers take an error that they do not know for a revocation, so whatever goes wrong is "cannot tell".
    *status = {.error = kErrorRevocationOffline};
    const bool allCleared = Call([&] {
        Require(revocationType == kRevocationOfCertificates && (certificates || count == 0));
        const RevocationParameters given = parameters ? *parameters : RevocationParameters{};
        const auto configuration = CurrentConfiguration();
        const FileTime time = configuration->TimeOrNow(given.time);
        const Certificates candidates = configuration->crls.empty()
                                            ? Certificates()
                                            : CollectCandidates(*configuration, {certificates, count}, given);

        for (; status->index < count; ++status->index)
        {
            const Certificate& certificate = *CertificateOf(certificates[status->index]);
            const Certificates issuers = FindIssuers(certificate, candidates);
            if (const uint32_t error = CheckRevocation(*configuration, certificate, issuers, time, &status->reason))
            {
                status->error = error;
                return false;
            }
        }
        *status = {};
        return true;
    });
    return allCleared || Fail<bool>(status->error);
}

} // namespace system_trust
