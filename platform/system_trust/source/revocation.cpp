#include "revocation.h"

#include "path_revocation.h"
#include "stores.h"

#include <system_trust/chain.h>

#include <algorithm>
#include <map>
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

/// Some list speaks of the certificate, whichever key signed it.
bool IsSpokenOf(const Crls& crls, const Certificate& certificate, const Cancellation& cancellation)
{
    return std::any_of(crls.begin(), crls.end(), [&](const auto& crl) {
        cancellation.Check();
        return crl->SpeaksOf(certificate);
    });
}

/// A certificate is revoked from when it became invalid, which the list may date before it revoked it (RFC 5280
/// §5.3.2): a signature made in between is made with a key that may have been compromised. A list that names the
/// certificate says that it was revoked by the time the list was issued, whatever later date its entry gives.
FileTime RevokedSince(const Crl& list, const Crl::Entry& entry)
{
    return std::min({entry.revokedAt, entry.invalidSince.value_or(entry.revokedAt), list.IssuedAt()});
}

/// Whether a list that does not name the certificate would lift a hold on it at `time`, were it verified.
bool MayReleaseBy(const Crl& list, const Certificate& certificate, FileTime time)
{
    // Lifting a hold makes a certificate good again, which a list that could not be read whole cannot vouch for.
    return !list.IsOutdatedAt(time) && list.IsReadWhole() && list.IssuedAt() <= time && list.Covers(certificate);
}

/// When the latest list was issued that lifts a hold on the certificate by `time`: one that removes it (removeFromCRL,
/// RFC 5280 §5.3.1), or a complete list that covers it and no longer names it (§3.3). A hold on an earlier list ends
/// there; one on the same list or a later one lasts. A list out of date lifts nothing, as OpenSSL prefers a current
/// list that holds the certificate to it.
std::optional<FileTime> LatestRelease(std::span<const IssuedList> lists, const Certificate& certificate, FileTime time,
                                      const Cancellation& cancellation)
{
    std::optional<FileTime> latest;
    for (const IssuedList& issued : lists)
    {
        cancellation.Check();
        const Crl& list = *issued.list;
        if (!issued.mayClear || list.IsOutdatedAt(time) || !list.IsReadWhole())
            continue;
        const std::vector<Crl::Entry> entries = list.EntriesFor(certificate, cancellation);
        const bool removes = std::any_of(entries.begin(), entries.end(), [&](const Crl::Entry& entry) {
            return entry.reason == CRL_REASON_REMOVE_FROM_CRL && RevokedSince(list, entry) <= time;
        });
        const bool leavesOut = entries.empty() && MayReleaseBy(list, certificate, time);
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

std::optional<uint32_t> FindRevocation(std::span<const IssuedList> lists, const Certificate& certificate, FileTime time,
                                       const Cancellation& cancellation)
{
    const std::optional<FileTime> released = LatestRelease(lists, certificate, time, cancellation);

    // Ranked by a key rather than by the first found, so that no order of lists or entries changes the answer: a reason
    // that may be for a compromise outranks any other, then the newer list, then the larger code.
    std::optional<std::tuple<bool, FileTime, uint32_t>> best;
    for (const IssuedList& issued : lists)
    {
        const Crl& list = *issued.list;
        for (const Crl::Entry& entry : list.EntriesFor(certificate, cancellation))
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

namespace {

/// A key that signed the certificate, with its encoding, by which each list remembers what it made of the key.
struct IssuerKey
{
    EVP_PKEY* key;
    Bytes encoded;
};

/// One certificate against the lists. What each list of the issuer's name could say is read first, from its index,
/// and only a list that could change the answer is verified, which is what costs: every list that names the
/// certificate, since any may be the one that revokes it, and of those that could clear it or make its revocation
/// unknown, as many as it takes to find one that holds. A list whose signature does not hold says nothing, so the
/// answer is the one that all the verified lists give together, whatever their order.
class ListJudge
{
public:
    ListJudge(const Certificate& certificate, const Certificates& issuers, FileTime time, bool mayClear,
              ListSigners* signers, const std::atomic<bool>* cancelled)
        : certificate_(certificate), time_(time), cancellation_(cancelled),
          // The issuers share a name and a key, so a list that one of them signed is signed by all: a revocation needs
          // no more. To clear the certificate, a validated certificate of the key must also be allowed to sign lists,
          // as OpenSSL asks of the issuer.
          mayClear_(mayClear), keys_(KeysOf(issuers)), signers_(signers)
    {}

    uint32_t Judge(const Crls& crls, uint32_t* reason)
    {
        if (!keys_.empty())
        {
            for (const auto& crl : crls)
                Sort(*crl);
        }
        AddLatestRelease();

        if (const std::optional<uint32_t> revocation = FindRevocation(issued_, certificate_, time_, cancellation_))
        {
            if (reason)
                *reason = *revocation;
            return kErrorRevoked;
        }
        // A list that names the certificate and that nobody can be shown to have signed may be the genuine one,
        // damaged, or signed by a key whose certificate was left out: it may revoke, so nothing clears.
        if (unverified_)
            return kErrorRevocationUnverified;
        // A list of the issuer that could not be read whole may hold what the others do not.
        const bool readWhole = std::all_of(issued_.begin(), issued_.end(),
                                           [](const IssuedList& crl) { return crl.list->IsReadWhole(); }) &&
                               !AnySigned(unread_);
        if (readWhole && (std::any_of(issued_.begin(), issued_.end(),
                                      [&](const IssuedList& crl) { return crl.mayClear && Clears(*crl.list); }) ||
                          AnySigned(clearing_)))
            return 0;
        return !readWhole || PointsAtRevocationData(certificate_) ? kErrorRevocationOffline : kErrorNoRevocationCheck;
    }

private:
    /// The keys of the issuers that bear the name that the certificate gives its issuer, each once: encoded once a
    /// check rather than once a list.
    std::vector<IssuerKey> KeysOf(const Certificates& issuers) const
    {
        std::vector<IssuerKey> keys;
        for (const CertificatePtr& issuer : issuers)
        {
            EVP_PKEY* const key = issuer->VerificationKey();
            if (!key || !certificate_.NamesIssuer(*issuer))
                continue;
            const Bytes& encoded = issuer->PublicKeyDer();
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const IssuerKey& known) { return known.encoded == encoded; }))
                keys.push_back({key, encoded});
        }
        return keys;
    }

    void Sort(const Crl& crl)
    {
        cancellation_.Check();
        if (!crl.SpeaksOf(certificate_))
            return;
        const bool ofIssuer = X509_NAME_cmp(crl.Issuer(), certificate_.Issuer()) == 0;
        const std::vector<Crl::Entry> entries = crl.EntriesFor(certificate_, cancellation_);
        if (!entries.empty())
        {
            if (ofIssuer && IsSigned(crl))
                issued_.push_back({&crl, mayClear_});
            // Another key's list, or a CRL issuer's, revokes what it names, but lifts no hold of the issuer's and
            // clears nothing by the rule: OpenSSL weighs it, as it weighs the signer's right to speak for the issuer.
            else if (IsSignedByValidated(crl))
                issued_.push_back({&crl, false});
            else
            {
                unverified_ = true;
                return;
            }
            const bool holds = std::any_of(entries.begin(), entries.end(), [&](const Crl::Entry& entry) {
                return entry.reason == CRL_REASON_CERTIFICATE_HOLD && RevokedSince(crl, entry) <= time_;
            });
            if (holds)
                earliestHold_ = std::min(earliestHold_.value_or(crl.IssuedAt()), crl.IssuedAt());
        }
        // The lists of other keys and issuers that leave the certificate out are OpenSSL's to weigh.
        else if (!ofIssuer)
            return;
        else if (!crl.IsReadWhole())
            unread_.push_back(&crl);
        else if (mayClear_ && MayReleaseBy(crl, certificate_, time_))
            releasing_.push_back(&crl);
        if (entries.empty() && Clears(crl))
            clearing_.push_back(&crl);
    }

    bool Clears(const Crl& list) const { return mayClear_ && list.IsConclusiveFor(certificate_, time_); }

    /// A hold lasts to the latest list that leaves it out, so of those that could release one the newest that holds
    /// up is the one to count; the others release no more.
    void AddLatestRelease()
    {
        if (!earliestHold_)
            return;
        std::erase_if(releasing_, [&](const Crl* list) { return list->IssuedAt() <= *earliestHold_; });
        std::sort(releasing_.begin(), releasing_.end(),
                  [](const Crl* first, const Crl* second) { return first->IssuedAt() > second->IssuedAt(); });
        const auto latest = std::find_if(releasing_.begin(), releasing_.end(), [&](const Crl* list) {
            cancellation_.Check();
            return IsSigned(*list);
        });
        if (latest != releasing_.end())
            issued_.push_back({*latest, mayClear_});
    }

    bool IsSigned(const Crl& list) const
    {
        return std::any_of(keys_.begin(), keys_.end(), [&](const IssuerKey& key) {
            return list.IsSignedByKey(key.key, key.encoded, cancellation_);
        });
    }

    /// Signed by a certificate of the list's name that the module validated and that may sign lists.
    bool IsSignedByValidated(const Crl& list) const
    {
        if (!signers_)
            return false;
        const Certificates& signers = signers_->SignersNamed(list.Issuer());
        return std::any_of(signers.begin(), signers.end(),
                           [&](const CertificatePtr& signer) { return list.IsSignedBy(*signer, cancellation_); });
    }

    bool AnySigned(const std::vector<const Crl*>& lists) const
    {
        return std::any_of(lists.begin(), lists.end(), [&](const Crl* list) {
            cancellation_.Check();
            return IsSigned(*list);
        });
    }

    const Certificate& certificate_;
    const FileTime time_;
    const Cancellation cancellation_;
    const bool mayClear_;
    const std::vector<IssuerKey> keys_;
    ListSigners* const signers_;
    /// A list names the certificate whose signature none of the keys above verifies.
    bool unverified_ = false;
    /// The verified lists that name the certificate, and the latest that releases a hold on it.
    std::vector<IssuedList> issued_;
    /// Of the lists that name the certificate with a hold, when the first of them was issued.
    std::optional<FileTime> earliestHold_;
    /// The lists that do not name the certificate and were not read whole, or could release a hold, or clear it.
    std::vector<const Crl*> unread_;
    std::vector<const Crl*> releasing_;
    std::vector<const Crl*> clearing_;
};

} // namespace

uint32_t CheckRevocation(const Crls& crls, const Certificate& certificate, const Certificates& issuers, FileTime time,
                         bool mayClear, ListSigners* signers, uint32_t* reason, const std::atomic<bool>* cancelled)
{
    return ListJudge(certificate, issuers, time, mayClear, signers, cancelled).Judge(crls, reason);
}

Crls SignedLists(const Crls& crls, std::span<const Certificate* const> signers, const std::atomic<bool>* cancelled,
                 Crls* unjudged)
{
    const Cancellation cancellation(cancelled);
    const auto before = [](const X509_NAME* first, const X509_NAME* second) {
        return X509_NAME_cmp(first, second) < 0;
    };
    struct NameKeys
    {
        std::vector<IssuerKey> keys;
        /// More keys bear the name than are tried.
        bool leftUntried = false;
    };
    std::map<const X509_NAME*, NameKeys, decltype(before)> keysByName(before);
    for (const Certificate* signer : signers)
    {
        EVP_PKEY* const key = signer->VerificationKey();
        NameKeys& named = keysByName[signer->Subject()];
        if (!key || named.leftUntried)
            continue;
        const Bytes& encoded = signer->PublicKeyDer();
        if (std::any_of(named.keys.begin(), named.keys.end(),
                        [&](const IssuerKey& known) { return known.encoded == encoded; }))
            continue;
        if (named.keys.size() == kMaxIssuersTried)
            named.leftUntried = true;
        else
            named.keys.push_back({key, encoded});
    }

    Crls signedLists;
    for (const auto& crl : crls)
    {
        cancellation.Check();
        const auto named = keysByName.find(crl->Issuer());
        if (named == keysByName.end())
            continue;
        if (std::any_of(named->second.keys.begin(), named->second.keys.end(),
                        [&](const IssuerKey& key) { return crl->IsSignedByKey(key.key, key.encoded, cancellation); }))
            signedLists.push_back(crl);
        else if (named->second.leftUntried && unjudged)
            unjudged->push_back(crl);
    }
    return signedLists;
}

CrlSet* CrlSetCreate(uint32_t count, const Blob* lists)
{
    return Call([&] {
        Require(lists || count == 0);
        DistinctCrls distinct;
        for (const Blob& list : std::span(lists, count))
            Require(distinct.Add(Bytes(list.data, list.data + list.size)), kErrorBadEncoding);
        auto set = std::make_unique<CrlSet>();
        set->lists = distinct.Take();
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
        const FileTime checkTime = given.checkTime ? *given.checkTime : time;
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

        DistrustedCertificates distrusted;
        for (const Blob& der : std::span(given.distrusted, given.distrustedCount))
            distrusted.emplace(der.data, der.data + der.size);
        const std::vector<RevocationVerdict> verdicts = JudgePathRevocation(
            judged, anchor, crls, time, checkTime, candidates, distrusted, given.usage, given.cancelled);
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
        const auto index = static_cast<uint32_t>(named - verdicts.begin());
        *status = {.index = index,
                   .error = named->error,
                   .reason = named->reason,
                   .spokenOf = named->error != kErrorRevoked &&
                               IsSpokenOf(crls, *judged[index], Cancellation(given.cancelled))};
        return false;
    });
    return allCleared || Fail<bool>(status->error);
}

} // namespace system_trust
