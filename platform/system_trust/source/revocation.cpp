#include "revocation.h"

#include "path_revocation.h"
#include "stores.h"

#include <system_trust/chain.h>

#include <algorithm>
#include <memory>
#include <tuple>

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

/// A certificate is revoked from when it became invalid, which the list may date before it revoked it (RFC 5280
/// §5.3.2): a signature made in between is made with a key that may have been compromised. A list that names the
/// certificate says that it was revoked by the time the list was issued, whatever later date its entry gives.
FileTime RevokedSince(const Crl& list, const Crl::Entry& entry)
{
    return std::min({entry.revokedAt, entry.invalidSince.value_or(entry.revokedAt), list.IssuedAt()});
}

/// When the latest list was issued that lifts a hold on the certificate by `time`: one that removes it (removeFromCRL,
/// RFC 5280 §5.3.1), or a complete list that covers it and no longer names it (§3.3). A hold on an earlier list ends
/// there; one on the same list or a later one lasts. A list out of date lifts nothing, as OpenSSL prefers a current
/// list that holds the certificate to it.
std::optional<FileTime> LatestRelease(std::span<const IssuedList> lists, const Certificate& certificate, FileTime time)
{
    std::optional<FileTime> latest;
    for (const IssuedList& issued : lists)
    {
        const Crl& list = *issued.list;
        // Lifting a hold makes a certificate good again, which a list that could not be read whole cannot vouch for.
        if (!issued.mayClear || list.IsOutdatedAt(time) || !list.IsReadWhole())
            continue;
        const std::vector<Crl::Entry> entries = list.EntriesFor(certificate);
        const bool removes = std::any_of(entries.begin(), entries.end(), [&](const Crl::Entry& entry) {
            return entry.reason == CRL_REASON_REMOVE_FROM_CRL && RevokedSince(list, entry) <= time;
        });
        const bool leavesOut = entries.empty() && list.IssuedAt() <= time && list.Covers(certificate);
        if (removes || leavesOut)
            latest = std::max(latest, std::optional(list.IssuedAt()));
    }
    return latest;
}

} // namespace

bool MaySignLists(const CertificatePtr& issuer)
{
    // Without a keyUsage extension every use is allowed, and OpenSSL reports every bit.
    return (X509_get_key_usage(issuer->Native()) & KU_CRL_SIGN) != 0;
}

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

std::optional<uint32_t> FindRevocation(std::span<const IssuedList> lists, const Certificate& certificate, FileTime time)
{
    const std::optional<FileTime> released = LatestRelease(lists, certificate, time);

    // Ranked by a key rather than by the first found, so that no order of lists or entries changes the answer: a reason
    // that may be for a compromise outranks any other, then the newer list, then the larger code.
    std::optional<std::tuple<bool, FileTime, uint32_t>> best;
    for (const IssuedList& issued : lists)
    {
        const Crl& list = *issued.list;
        for (const Crl::Entry& entry : list.EntriesFor(certificate))
        {
            if (RevokedSince(list, entry) > time || entry.reason == CRL_REASON_REMOVE_FROM_CRL)
                continue;
            // Only a hold can be lifted: any other revocation stays, also on a list that is out of date.
            if (entry.reason == CRL_REASON_CERTIFICATE_HOLD && released > list.IssuedAt())
                continue;
            best = std::max(best,
                            std::optional(std::tuple(MayBeForCompromise(entry.reason), list.IssuedAt(), entry.reason)));
        }
    }
    if (!best)
        return std::nullopt;
    return std::get<uint32_t>(*best);
}

uint32_t CheckRevocation(const Crls& crls, const Certificate& certificate, const Certificates& issuers, FileTime time,
                         uint32_t* reason, const std::atomic<bool>* cancelled)
{
    // The issuers share a name and a key, so a list that one of them signed is signed by all: a revocation needs no
    // more. To clear the certificate, one of them must also be allowed to sign lists, as OpenSSL asks of the issuer.
    const bool mayClear = std::any_of(issuers.begin(), issuers.end(), MaySignLists);
    std::vector<IssuedList> issued;
    for (const auto& crl : crls)
    {
        // A list may take long to verify, once for each key.
        Require(!cancelled || !*cancelled, kErrorRevocationOffline);
        const auto signedTheList = [&](const CertificatePtr& issuer) { return crl->IsSignedBy(*issuer); };
        if (std::any_of(issuers.begin(), issuers.end(), signedTheList))
            issued.push_back({crl.get(), mayClear});
    }

    if (const std::optional<uint32_t> revocation = FindRevocation(issued, certificate, time))
    {
        if (reason)
            *reason = *revocation;
        return kErrorRevoked;
    }
    // A list of the issuer that could not be read whole may hold what the others do not.
    const bool readWhole =
        std::all_of(issued.begin(), issued.end(), [](const IssuedList& crl) { return crl.list->IsReadWhole(); });
    if (readWhole && std::any_of(issued.begin(), issued.end(), [&](const IssuedList& crl) {
            return crl.mayClear && crl.list->IsConclusiveFor(certificate, time);
        }))
        return 0;
    return !readWhole || PointsAtRevocationData(certificate) ? kErrorRevocationOffline : kErrorNoRevocationCheck;
}

CrlSet* CrlSetCreate(uint32_t count, const Blob* lists)
{
    return Call([&] {
        Require(lists || count == 0);
        auto set = std::make_unique<CrlSet>();
        for (const Blob& list : std::span(lists, count))
            set->lists.push_back(std::make_shared<const Crl>(Bytes(list.data, list.data + list.size)));
        return set.release();
    });
}

void CrlSetFree(const CrlSet* set)
{
    delete set;
}

size_t CrlMeasure(Blob der)
{
    return Crl::Measure(View(der));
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
        const Crls& crls = given.crls ? given.crls->lists : configuration->crls;
        const Certificates candidates =
            crls.empty() ? Certificates() : CollectCandidates(*configuration, {certificates, count}, given);

        Certificates judged;
        for (const CertContext* context : std::span(certificates, count))
            judged.push_back(CertificateOf(context));
        CertificatePtr anchor = given.issuer ? CertificateOf(given.issuer) : nullptr;
        if (!anchor && !judged.empty())
        {
            const Certificates issuers = FindIssuers(*judged.back(), candidates);
            anchor = issuers.empty() ? nullptr : issuers.front();
        }

        const std::vector<RevocationVerdict> verdicts =
            JudgePathRevocation(judged, anchor, crls, time, candidates, given.cancelled);
        // A revocation decides the path, so it is named before a certificate whose revocation is unknown.
        const auto isRevoked = [](const RevocationVerdict& verdict) { return verdict.error == kErrorRevoked; };
        auto named = std::find_if(verdicts.begin(), verdicts.end(), isRevoked);
        if (named == verdicts.end())
            named = std::find_if(verdicts.begin(), verdicts.end(), [](const auto& verdict) { return verdict.error; });
        if (named == verdicts.end())
        {
            *status = {};
            return true;
        }
        *status = {
            .index = static_cast<uint32_t>(named - verdicts.begin()), .error = named->error, .reason = named->reason};
        return false;
    });
    return allCleared || Fail<bool>(status->error);
}

} // namespace system_trust
