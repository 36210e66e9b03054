#include "path_revocation.h"
#include "chain_engine.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <map>

namespace system_trust {

namespace {

void FreeCertificateStack(STACK_OF(X509) * stack)
{
    sk_X509_free(stack);
}

void FreeCrlStack(STACK_OF(X509_CRL) * stack)
{
    sk_X509_CRL_free(stack);
}

/// The errors by which OpenSSL's check says something of a certificate's revocation. The others concern the path,
/// which the chain engine and its callers judge for themselves.
bool IsRevocationError(int error)
{
    switch (error)
    {
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_CERT_REVOKED:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_CRL_PATH_VALIDATION_ERROR:
        return true;
    default:
        return false;
    }
}

/// The lists as OpenSSL's check reads them, made once a check and shared by each of its runs, as of any time and for
/// the paths of the lists' signers alike: a list abridged to the entries of the check's own certificates, so that a
/// long list is decoded once, by the rule's reader, whatever the path and whoever signed the lists; or, where it cannot
/// be abridged, as OpenSSL decodes it whole, once for every check.
class ListsForOpenSsl
{
public:
    /// `certificates` are all that OpenSSL may judge in the check: the candidates and the anchor.
    explicit ListsForOpenSsl(std::span<const Certificate* const> certificates)
    {
        for (const Certificate* certificate : certificates)
        {
            Bytes serial = Crl::SerialOf(*certificate);
            if (std::find(serials_.begin(), serials_.end(), serial) == serials_.end())
                serials_.push_back(std::move(serial));
        }
    }

    /// Null when OpenSSL cannot decode the list.
    X509_CRL* For(const Crl& crl)
    {
        auto [known, added] = decoded_.try_emplace(&crl);
        if (added)
        {
            Owned<X509_CRL, X509_CRL_free> abridged = crl.Abridged(serials_);
            known->second = abridged ? abridged.get() : crl.Decoded();
            if (abridged)
                abridged_.emplace(abridged.get(), &crl);
            owned_.push_back(std::move(abridged));
        }
        return known->second;
    }

    /// The list that `decoded` stands for when it is abridged; null when it is not.
    const Crl* AbridgedFrom(const X509_CRL* decoded) const
    {
        const auto known = abridged_.find(decoded);
        return known == abridged_.end() ? nullptr : known->second;
    }

    /// Whether OpenSSL's `decoded` is `crl` as given to it.
    bool IsFor(const X509_CRL* decoded, const Crl& crl) const
    {
        const auto known = decoded_.find(&crl);
        return known != decoded_.end() && known->second == decoded;
    }

private:
    std::vector<Bytes> serials_;
    std::map<const Crl*, X509_CRL*> decoded_;
    std::map<const X509_CRL*, const Crl*> abridged_;
    std::vector<Owned<X509_CRL, X509_CRL_free>> owned_;
};

/// The entry by which OpenSSL found the current certificate revoked.
struct Listing
{
    uint32_t reason = kCrlReasonUnspecified;
    /// A hold (RFC 5280 §5.3.1, certificateHold) on the issuer's own list, not an indirect one: the kind of list whose
    /// holds the rule lifts.
    bool heldByItsIssuer = false;
    /// The list that OpenSSL read it from; with a delta list, its complete list.
    const X509_CRL* list = nullptr;
    /// The entry dates the revocation after the time of the check, on a list issued after it (RFC 5280 §5.3.2): it
    /// revokes only from the dates it gives, as by the rule.
    bool datedAfterItsList = false;
};

/// Whether an entry dates its revocation after `time`, by the earlier of its revocationDate and invalidityDate: the
/// rule's reading, for an entry on a list issued after that time.
bool IsDatedAfter(const X509_REVOKED* entry, time_t time)
{
    const Owned<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> invalidity(
        static_cast<ASN1_GENERALIZEDTIME*>(X509_REVOKED_get_ext_d2i(entry, NID_invalidity_date, nullptr, nullptr)));
    const auto isAfter = [&](const ASN1_TIME* date) { return date && X509_cmp_time(date, &time) > 0; };
    return isAfter(X509_REVOKED_get0_revocationDate(entry)) && (!invalidity || isAfter(invalidity.get()));
}

/// `dated` is the list whose dates OpenSSL reported last at this certificate, if any: once it has, it no longer names
/// the list in which it then finds the certificate, and a listing that cannot be read would count as a revocation that
/// its entry does not date.
Listing ReadListing(X509_STORE_CTX* context, X509_CRL* dated, time_t time)
{
    X509_REVOKED* entry = nullptr;
    X509_CRL* const current = X509_STORE_CTX_get0_current_crl(context);
    X509_CRL* const crl = current ? current : dated;
    X509* const certificate = X509_STORE_CTX_get_current_cert(context);
    if (!crl || !certificate || X509_CRL_get0_by_cert(crl, &entry, certificate) != 1)
        return {};
    const Owned<ASN1_ENUMERATED, ASN1_ENUMERATED_free> code(
        static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, nullptr, nullptr)));
    const long value = code ? ASN1_ENUMERATED_get(code.get()) : CRL_REASON_UNSPECIFIED;
    const uint32_t reason = value < 0 ? kCrlReasonUnspecified : static_cast<uint32_t>(value);
    const Owned<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> scope(
        static_cast<ISSUING_DIST_POINT*>(X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, nullptr, nullptr)));
    const bool ownList = X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_issuer_name(certificate)) == 0 &&
                         (!scope || !scope->indirectCRL);
    const bool issuedLater = X509_cmp_time(X509_CRL_get0_lastUpdate(crl), &time) > 0;
    return {reason, ownList && reason == CRL_REASON_CERTIFICATE_HOLD, crl, issuedLater && IsDatedAfter(entry, time)};
}

/// What OpenSSL's check found at one certificate of the path.
struct Finding
{
    bool revoked = false;
    uint32_t reason = kCrlReasonUnspecified;
    /// The reason other than a hold by which it is revoked, where lists that divide the reasons between them give
    /// more than one.
    std::optional<uint32_t> reasonButHold;
    /// OpenSSL could not clear the certificate by its lists.
    bool doubtful = false;
    /// It could not for their dates alone. The rule weighs those itself: a list issued after the time of the check
    /// tells about that time, as a file's timestamp is judged by the lists of today.
    bool dated = false;
    /// A listing proves nothing here, since the list itself is at fault.
    bool unreliable = false;
};

/// Collects OpenSSL's errors without stopping at one, so that a missing list does not hide a revocation further up.
struct Findings
{
    std::vector<Finding> byDepth; ///< The leaf at 0, as OpenSSL counts; the anchor has none.
    const std::vector<bool>& clearedByRule;
    /// The lists that OpenSSL reads, each decoded already, and the issuers of each certificate by which the rule judged
    /// it.
    const Crls& given;
    const std::vector<Certificates>& issuers;
    /// The lists as OpenSSL reads them, and the certificates that it is given.
    const ListsForOpenSsl& lists;
    std::span<const Certificate* const> certificates;
    /// The time of the check, by which entries are dated, whatever time OpenSSL judges at.
    time_t time;
    const std::atomic<bool>* cancelled;
    /// The list whose dates OpenSSL reported last, and at which depth.
    std::pair<size_t, X509_CRL*> dated = {SIZE_MAX, nullptr};
    /// In each context, the abridged list whose signature OpenSSL verified last, if that was its latest error, and at
    /// which depth.
    std::map<const X509_STORE_CTX*, std::pair<int, const X509_CRL*>> abridgedSignatures;

    X509_CRL* DatedAt(size_t depth) const { return dated.first == depth ? dated.second : nullptr; }

    /// The rule weighed the list, signed by a key of the certificate's issuer: where it cleared the certificate, it
    /// lifted every hold there. A hold on a list that it did not weigh, such as one of the CA's new key, was never
    /// lifted.
    bool WasWeighedByRule(const X509_CRL* list, size_t depth) const
    {
        return std::any_of(given.begin(), given.end(), [&](const auto& crl) {
            return lists.IsFor(list, *crl) &&
                   std::any_of(issuers[depth].begin(), issuers[depth].end(), [&](const CertificatePtr& issuer) {
                       return crl->IsSignedBy(*issuer, Cancellation(cancelled));
                   });
        });
    }

    void Add(int error, size_t depth, const Listing& listing)
    {
        if (depth >= byDepth.size() || !IsRevocationError(error))
            return;
        // OpenSSL reads a delta list for its complete list only through a Freshest CRL pointer, and prefers a list
        // out of date that holds the certificate to none: the rule lifts such holds.
        if (error == X509_V_ERR_CERT_REVOKED && listing.heldByItsIssuer && clearedByRule[depth] &&
            WasWeighedByRule(listing.list, depth))
            return;
        Finding& finding = byDepth[depth];
        switch (error)
        {
        case X509_V_ERR_CERT_REVOKED:
            if (finding.unreliable)
                finding.doubtful = true;
            else if (!listing.datedAfterItsList)
            {
                if (!finding.revoked || MayBeForCompromise(listing.reason))
                    finding.reason = listing.reason;
                finding.revoked = true;
                if (listing.reason != CRL_REASON_CERTIFICATE_HOLD &&
                    (!finding.reasonButHold || MayBeForCompromise(listing.reason)))
                    finding.reasonButHold = listing.reason;
            }
            break;
        // A revocation on a list out of date stands, as by the rule, and one on a list issued later counts from the
        // dates that it gives.
        case X509_V_ERR_CRL_HAS_EXPIRED:
        case X509_V_ERR_CRL_NOT_YET_VALID:
            finding.dated = true;
            break;
        default:
            finding.doubtful = true;
            finding.unreliable = true;
        }
    }
};

X509_STORE_CTX* OutermostContext(X509_STORE_CTX* context)
{
    while (X509_STORE_CTX* parent = X509_STORE_CTX_get0_parent_ctx(context))
        context = parent;
    return context;
}

/// OpenSSL verifies the signature of an abridged list, made over the whole list, with the key of the certificate that
/// it takes for the list's signer: the one that it chose for it, else the next in its path, or the last. That fails,
/// and is no failure where the whole list verifies under that key.
bool IsSignatureOfWholeList(X509_STORE_CTX* context, const Crl& list, const Findings& findings)
{
    X509* signer = X509_STORE_CTX_get0_current_issuer(context);
    if (!signer)
    {
        const STACK_OF(X509)* path = X509_STORE_CTX_get0_chain(context);
        const int last = sk_X509_num(path) - 1;
        const int depth = X509_STORE_CTX_get_error_depth(context);
        signer = last < 0 ? nullptr : sk_X509_value(path, depth < last ? depth + 1 : last);
    }
    // Only the certificates given, whose keys the rule knows, and only those whose key it may use.
    const auto given =
        std::find_if(findings.certificates.begin(), findings.certificates.end(), [&](const Certificate* certificate) {
            return signer && X509_cmp(certificate->Native(), signer) == 0;
        });
    if (given == findings.certificates.end())
        return false;
    EVP_PKEY* const key = (*given)->VerificationKey();
    return key && list.IsSignedByKey(key, (*given)->PublicKeyDer(), Cancellation(findings.cancelled));
}

/// Whether OpenSSL's error is only that it verified an abridged list's signature. It verifies a delta list next,
/// under the same key, while it still names the complete list as its current one: so after the complete list's
/// signature, the next failure of a signature in the same context at the same certificate, before any other error,
/// is the delta list's.
bool IsOnlyAbridged(int ok, X509_STORE_CTX* context, Findings& findings)
{
    const X509_CRL* const current = X509_STORE_CTX_get0_current_crl(context);
    const Crl* const list = findings.lists.AbridgedFrom(current);
    const int depth = X509_STORE_CTX_get_error_depth(context);
    const auto last = findings.abridgedSignatures.find(context);
    const bool followsIt = last != findings.abridgedSignatures.end() && last->second == std::pair(depth, current);
    findings.abridgedSignatures.erase(context);
    if (ok || !list || X509_STORE_CTX_get_error(context) != X509_V_ERR_CRL_SIGNATURE_FAILURE || followsIt ||
        !IsSignatureOfWholeList(context, *list, findings))
        return false;
    findings.abridgedSignatures[context] = {depth, current};
    return true;
}

int NoteError(int ok, X509_STORE_CTX* context) noexcept
try
{
    Findings& findings = *static_cast<Findings*>(X509_STORE_CTX_get_app_data(OutermostContext(context)));
    // OpenSSL calls back at every certificate, so a cancelled check ends soon, with no answer.
    if (findings.cancelled && *findings.cancelled)
        return 0;
    if (IsOnlyAbridged(ok, context, findings))
        return 1;
    // The path of a list's signer is checked in a context of its own, where every error must count.
    if (ok || X509_STORE_CTX_get0_parent_ctx(context))
        return ok;
    const int error = X509_STORE_CTX_get_error(context);
    const auto depth = static_cast<size_t>(X509_STORE_CTX_get_error_depth(context));
    if (error == X509_V_ERR_CRL_NOT_YET_VALID || error == X509_V_ERR_CRL_HAS_EXPIRED)
        findings.dated = {depth, X509_STORE_CTX_get0_current_crl(context)};
    findings.Add(error, depth,
                 error == X509_V_ERR_CERT_REVOKED ? ReadListing(context, findings.DatedAt(depth), findings.time)
                                                  : Listing{});
    return 1;
}
catch (...)
{
    return 0;
}

/// OpenSSL builds a path of its own, and its answer counts only if that is the one judged.
bool IsSamePath(const STACK_OF(X509) * built, std::span<const CertificatePtr> judged, const Certificate& anchor)
{
    if (sk_X509_num(built) != static_cast<int>(judged.size() + 1))
        return false;
    for (size_t i = 0; i <= judged.size(); ++i)
    {
        const Certificate& expected = i < judged.size() ? *judged[i] : anchor;
        if (X509_cmp(sk_X509_value(built, static_cast<int>(i)), expected.Native()) != 0)
            return false;
    }
    return true;
}

/// A list read alone takes a check of the whole path. Besides the lists of the CA's own key, a certificate has few: of
/// a renewed key, of a CRL issuer, lists that divide the reasons between them.
constexpr size_t kMaxListsReadAlone = 16;

/// The lists that OpenSSL's check reads: every one, delta lists on their complete lists, or only those given, without
/// delta lists.
struct Reading
{
    std::optional<Crls> only;
    /// The time at which OpenSSL judges the path, when later than the time of the check.
    std::optional<FileTime> at;
};

/// The lists but the delta lists and those signed by `issuers`, the issuers of one certificate: the lists that could
/// speak of it besides the rule's, and those that the paths of their signers need.
Crls ListsTheRuleDidNotWeigh(const Crls& crls, const Certificates& issuers, const std::atomic<bool>* cancelled)
{
    const Cancellation cancellation(cancelled);
    // The issuers share a name; each key is known by its certificate's encoding of it, as the rule knows it.
    std::vector<std::pair<EVP_PKEY*, Bytes>> keys;
    for (const CertificatePtr& issuer : issuers)
    {
        if (EVP_PKEY* const key = issuer->VerificationKey())
            keys.emplace_back(key, issuer->PublicKeyDer());
    }
    Crls others;
    for (const auto& crl : crls)
    {
        cancellation.Check();
        const bool signedByIssuer = !issuers.empty() && X509_NAME_cmp(crl->Issuer(), issuers.front()->Subject()) == 0 &&
                                    std::any_of(keys.begin(), keys.end(), [&](const auto& key) {
                                        return crl->IsSignedByKey(key.first, key.second, cancellation);
                                    });
        if (signedByIssuer)
            continue;
        // Not decoded here: most are not signed by a key that OpenSSL is given, and so are never decoded.
        if (!crl->IsDelta())
            others.push_back(crl);
    }
    return others;
}

bool SpeaksOf(const Crls& crls, const Certificate& certificate)
{
    return std::any_of(crls.begin(), crls.end(), [&](const auto& crl) { return crl->SpeaksOf(certificate); });
}

/// An indirect list that speaks of one of the certificates.
bool SpeaksIndirectlyOf(const Crl& crl, std::span<const CertificatePtr> certificates)
{
    return crl.IsIndirect() &&
           std::any_of(certificates.begin(), certificates.end(),
                       [&](const CertificatePtr& certificate) { return crl.SpeaksOf(*certificate); });
}

/// The certificates whose keys are tried for a list's signature: the anchor, the path's, then the validated signers.
std::vector<const Certificate*> SignersOfLists(std::span<const CertificatePtr> judged, const Certificate& anchor,
                                               const Certificates& candidates)
{
    std::vector<const Certificate*> signers = {&anchor};
    for (const auto& certificates : {Certificates(judged.begin(), judged.end()), candidates})
    {
        for (const CertificatePtr& certificate : certificates)
            signers.push_back(certificate.get());
    }
    return signers;
}

/// OpenSSL's extended CRL check of the path (`openssl verify -crl_check_all -extended_crl -use_deltas`, the anchor
/// trusted): nothing when it cannot judge that path.
std::optional<std::vector<Finding>> CheckByOpenSsl(std::span<const CertificatePtr> judged, const Certificate& anchor,
                                                   const Crls& crls, FileTime time, const Certificates& candidates,
                                                   const std::vector<bool>& clearedByRule,
                                                   const std::vector<Certificates>& issuers, Reading reading,
                                                   ListsForOpenSsl& openSslLists, const std::atomic<bool>* cancelled)
{
    // The path's own certificates come first, so that OpenSSL finds each issuer there before any other candidate.
    const Owned<STACK_OF(X509), FreeCertificateStack> untrusted(sk_X509_new_null());
    Require(untrusted != nullptr, kErrorOutOfMemory);
    std::vector<const Certificate*> given = {&anchor};
    for (const auto& certificates : {Certificates(judged.begin(), judged.end()), candidates})
    {
        for (const CertificatePtr& certificate : certificates)
        {
            Require(sk_X509_push(untrusted.get(), certificate->Native()) > 0, kErrorOutOfMemory);
            given.push_back(certificate.get());
        }
    }
    const Owned<STACK_OF(X509_CRL), FreeCrlStack> lists(sk_X509_CRL_new_null());
    Require(lists != nullptr, kErrorOutOfMemory);
    // Only lists whose signature holds: OpenSSL verifies the one that it prefers, which could be forged.
    Crls unjudged;
    Crls read;
    for (const auto& crl : SignedLists(reading.only ? *reading.only : crls, SignersOfLists(judged, anchor, candidates),
                                       cancelled, &unjudged))
    {
        // A long list that cannot be abridged takes long to decode.
        Require(!cancelled || !*cancelled, kErrorRevocationOffline);
        // What OpenSSL cannot decode it does not read; the rule has read it.
        if (X509_CRL* decoded = openSslLists.For(*crl))
        {
            Require(sk_X509_CRL_push(lists.get(), decoded) > 0, kErrorOutOfMemory);
            read.push_back(crl);
        }
    }

    const auto unixTime = static_cast<time_t>(UnixSecondsFromFileTime(time));
    Findings findings{
        std::vector<Finding>(judged.size()), clearedByRule, read, issuers, openSslLists, given, unixTime, cancelled};
    const Owned<X509_STORE, X509_STORE_free> store(X509_STORE_new());
    const Owned<X509_STORE_CTX, X509_STORE_CTX_free> context(X509_STORE_CTX_new());
    Require(store && context && X509_STORE_add_cert(store.get(), anchor.Native()) == 1 &&
                X509_STORE_CTX_init(context.get(), store.get(), judged.front()->Native(), untrusted.get()) == 1 &&
                X509_STORE_CTX_set_app_data(context.get(), &findings) == 1,
            kErrorOutOfMemory);
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL |
                                                X509_V_FLAG_EXTENDED_CRL_SUPPORT | X509_V_FLAG_PARTIAL_CHAIN |
                                                (reading.only ? 0 : X509_V_FLAG_USE_DELTAS));
    X509_STORE_CTX_set_time(context.get(), 0, static_cast<time_t>(UnixSecondsFromFileTime(reading.at.value_or(time))));
    X509_STORE_CTX_set0_crls(context.get(), lists.get());
    X509_STORE_CTX_set_verify_cb(context.get(), &NoteError);
    const bool judgedThePath =
        X509_verify_cert(context.get()) == 1 && IsSamePath(X509_STORE_CTX_get0_chain(context.get()), judged, anchor);
    ERR_clear_error();
    if (!judgedThePath)
        return std::nullopt;
    // The signer chooses the certificates among which the signers of lists are sought: a flood of them under the name
    // of the CA leaves the key of its genuine new certificate untried, and that list unread.
    for (size_t i = 0; i < judged.size(); ++i)
        findings.byDepth[i].doubtful = findings.byDepth[i].doubtful || SpeaksOf(unjudged, *judged[i]);
    return std::move(findings.byDepth);
}

/// A list of the issuer that could not be read whole may hold what the others do not.
bool HasListNotReadWhole(const Crls& crls, const Certificates& issuers, const Cancellation& cancellation)
{
    return std::any_of(crls.begin(), crls.end(), [&](const auto& crl) {
        return !crl->IsReadWhole() && std::any_of(issuers.begin(), issuers.end(), [&](const auto& issuer) {
            return crl->IsSignedBy(*issuer, cancellation);
        });
    });
}

/// A distribution point that names reasons covers only those (RFC 5280 §6.3.3 (d)): OpenSSL then seeks lists for the
/// others, and finds none in a list that the point leads to.
bool LimitsReasons(const Certificate& certificate)
{
    const Owned<CRL_DIST_POINTS, CRL_DIST_POINTS_free> points(static_cast<CRL_DIST_POINTS*>(
        X509_get_ext_d2i(certificate.Native(), NID_crl_distribution_points, nullptr, nullptr)));
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i)
    {
        if (sk_DIST_POINT_value(points.get(), i)->reasons)
            return true;
    }
    return false;
}

/// Whether OpenSSL would only repeat the rule on every certificate of the path, which it is then not asked to do: it
/// decodes each list that it is given in full, and lists of CAs run to hundreds of thousands of entries. It repeats the
/// rule on a certificate that the rule did not clear and of which no list could speak, since it finds none (error 3)
/// and leaves the rule's verdict as it is; and on one that the rule cleared where no list but those it weighed could
/// speak. Another list could speak where it bears the name of the certificate's issuer but another key's signature, or
/// is indirect. OpenSSL is stricter where an issuer in the path may not sign lists (error 35), which the rule accepts
/// when another certificate of the key may; where it finds no list (error 3): for a certificate whose distribution
/// point names reasons, or because a list's authorityKeyIdentifier names another key than that of the issuer in the
/// path; and where it reads a delta list on the list that clears, which may hold a critical extension that it does not
/// know (error 36). So a list that speaks only of certificates that need no more is never decoded by OpenSSL, however
/// long the path beside it.
bool OnlyTheRuleCanSpeak(std::span<const CertificatePtr> judged, const CertificatePtr& anchor, const Crls& crls,
                         const std::vector<Certificates>& issuers, const std::vector<bool>& clearedByRule,
                         const Cancellation& cancellation)
{
    for (size_t i = 0; i < judged.size(); ++i)
    {
        const Certificate& certificate = *judged[i];
        const auto speaks = [&](const auto& crl) { return crl->SpeaksOf(certificate); };
        if (!clearedByRule[i] && std::none_of(crls.begin(), crls.end(), speaks))
            continue;
        const CertificatePtr& issuerInPath = i + 1 < judged.size() ? judged[i + 1] : anchor;
        if (!clearedByRule[i] || !MaySignLists(issuerInPath) || LimitsReasons(certificate))
            return false;
        const bool weighedByRule = std::all_of(crls.begin(), crls.end(), [&](const auto& crl) {
            cancellation.Check();
            const auto signedTheList = [&](const CertificatePtr& issuer) {
                return crl->IsSignedBy(*issuer, cancellation);
            };
            return !speaks(crl) || (!crl->IsIndirect() && crl->IsComplete() && crl->NamesKeyOf(*issuerInPath) &&
                                    std::any_of(issuers[i].begin(), issuers[i].end(), signedTheList));
        });
        if (!weighedByRule)
            return false;
    }
    return true;
}

/// A list's signer is validated by a path of its own, whose certificates are judged for revocation in turn, so each
/// step costs a check of a whole path. Real signers of lists are certified by the root or by the CA whose lists they
/// sign, and their lists by the CA or the root: two steps.
constexpr size_t kMaxSignerDepth = 2;
/// The signer of a file chooses the certificates among which the signers of lists are sought, so few of one name are
/// tried: a CA has one or two keys, and a CRL issuer one. A list that only an untried one could have signed is not
/// verified, so one that names a certificate leaves it unknown.
constexpr size_t kMaxSignersTriedPerName = 32;

/// What became of a certificate's validation in one check, shared by the checks of the paths of list signers.
enum class Validation
{
    Running, ///< Its path is being judged: a path that needs it leads in a circle and proves nothing.
    Failed,
    Held,
};

struct SignerMemo
{
    const DistrustedCertificates& distrusted;
    ListsForOpenSsl& lists;
    /// The extended key usage that the paths judged serve, which a signer's path must allow; null for any.
    const char* usage;
    /// The time of the check itself, beyond which no signer is validated.
    const FileTime checkTime;
    std::map<const Certificate*, Validation> validations;
    /// The path by which each validated certificate holds, the certificate first and the anchor left out.
    std::map<const Certificate*, Certificates> paths;
};

std::vector<RevocationVerdict> JudgeAtDepth(std::span<const CertificatePtr> judged, const CertificatePtr& anchor,
                                            const Crls& crls, FileTime time, const Certificates& candidates,
                                            const std::atomic<bool>* cancelled, size_t depth, SignerMemo& memo);

/// The certificates, besides the path's, that count as signers of lists: those whose path the module builds among
/// the candidates and validates to the same anchor, at the same time, under the rules of the path judged: every
/// certificate current, every issuer a CA, none distrusted by the caller, and none revoked or of unknown revocation but
/// for one that points at no revocation data, as a file's own path is judged. A certificate that nothing certified
/// counts for nothing, whatever its name, key identifier or key usage, and so does one certified only through a
/// distrusted certificate, whatever else certified that one.
class ValidatedSigners final : public ListSigners
{
public:
    ValidatedSigners(const CertificatePtr& anchor, const Crls& crls, FileTime time, const Certificates& candidates,
                     const std::atomic<bool>* cancelled, size_t depth, SignerMemo& memo)
        : anchor_(anchor), crls_(crls), time_(time), candidates_(candidates), cancelled_(cancelled), depth_(depth),
          memo_(memo)
    {}

    const Certificates& SignersNamed(const X509_NAME* name) override
    {
        auto [known, added] = byName_.try_emplace(name);
        if (!added)
            return known->second;
        Certificates tried;
        for (const CertificatePtr& candidate : candidates_)
        {
            if (tried.size() == kMaxSignersTriedPerName)
                break;
            if (X509_NAME_cmp(candidate->Subject(), name) != 0 || !MaySignLists(candidate) ||
                Contains(tried, *candidate))
                continue;
            tried.push_back(candidate);
            if (Validates(candidate))
                known->second.push_back(candidate);
        }
        return known->second;
    }

    bool Validates(const CertificatePtr& certificate)
    {
        if (!anchor_)
            return false;
        if (certificate->Der() == anchor_->Der())
            return anchor_->IsValidAt(time_);
        auto [known, added] = memo_.validations.try_emplace(certificate.get(), Validation::Running);
        if (!added)
            return known->second == Validation::Held;
        // Too deep to judge the revocation of its path: unknown, so not validated.
        Validation validation = Validation::Failed;
        if (depth_ < kMaxSignerDepth)
        {
            for (const Path& path : FindPaths(certificate, {anchor_}, candidates_))
            {
                if (Holds(path))
                {
                    validation = Validation::Held;
                    memo_.paths[certificate.get()].assign(path.certificates.begin(), path.certificates.end() - 1);
                    break;
                }
            }
        }
        memo_.validations[certificate.get()] = validation;
        return validation == Validation::Held;
    }

    /// The validated signers of lists of the names given, and the certificates of their paths but the anchor.
    Certificates SignersAndTheirPaths(std::span<const X509_NAME* const> names)
    {
        Certificates certificates;
        for (const X509_NAME* name : names)
        {
            for (const CertificatePtr& signer : SignersNamed(name))
            {
                const auto path = memo_.paths.find(signer.get());
                for (const CertificatePtr& link : path == memo_.paths.end() ? Certificates{signer} : path->second)
                {
                    if (!Contains(certificates, *link))
                        certificates.push_back(link);
                }
            }
        }
        return certificates;
    }

private:
    /// The path holds as a file's own would, by the same checks, and no certificate in it is revoked or of unknown
    /// revocation but for one that points at no revocation data.
    bool Holds(const Path& path) const
    {
        if (!AcceptsSignerPath(path, time_, memo_.usage) ||
            std::any_of(path.certificates.begin(), path.certificates.end(),
                        [&](const CertificatePtr& link) { return memo_.distrusted.contains(link->Der()); }))
            return false;
        const std::span<const CertificatePtr> judged(path.certificates.begin(), path.certificates.end() - 1);
        const std::vector<RevocationVerdict> verdicts =
            JudgeAtDepth(judged, anchor_, crls_, time_, candidates_, cancelled_, depth_ + 1, memo_);
        return std::all_of(verdicts.begin(), verdicts.end(), [](const RevocationVerdict& verdict) {
            return verdict.error == 0 || verdict.error == kErrorNoRevocationCheck;
        });
    }

    const CertificatePtr& anchor_;
    const Crls& crls_;
    const FileTime time_;
    const Certificates& candidates_;
    const std::atomic<bool>* cancelled_;
    const size_t depth_;
    SignerMemo& memo_;
    struct NameOrder
    {
        bool operator()(const X509_NAME* first, const X509_NAME* second) const
        {
            return X509_NAME_cmp(first, second) < 0;
        }
    };
    std::map<const X509_NAME*, Certificates, NameOrder> byName_;
};

/// The names under which lists could speak of the path's certificates beside their issuers' keys: their issuers',
/// and those of the indirect lists that speak of them.
std::vector<const X509_NAME*> NamesOfSpeakers(std::span<const CertificatePtr> judged, const Crls& crls)
{
    std::vector<const X509_NAME*> names;
    for (const CertificatePtr& certificate : judged)
        names.push_back(certificate->Issuer());
    for (const auto& crl : crls)
    {
        if (SpeaksIndirectlyOf(*crl, judged))
            names.push_back(crl->Issuer());
    }
    return names;
}

/// OpenSSL takes a list issued after the time of the check for one that is not valid yet, on the path judged and on the
/// paths of the lists' signers, where by the rule a later list tells about an earlier time, as a file's timestamp is
/// judged by the lists of today, unless it was issued after the certificate expired (and may have dropped it). So a
/// certificate that OpenSSL's check could not clear at the time of the check, and that no list revokes by then, is
/// cleared where the same check clears it as of the latest issue of the lists, whoever signed them: the CA's own key,
/// a renewal, a certificate of the CA's name that only signs lists, or a CRL issuer. Entries that date a revocation
/// after the time of the check, on a list issued after it, revoke only from then.
void ClearByLaterLists(std::span<const CertificatePtr> judged, const Certificate& anchor, const Crls& authentic,
                       FileTime time, const Certificates& validated, const std::vector<bool>& clearedByRule,
                       const std::vector<Certificates>& issuers, const std::vector<bool>& mayBeCleared,
                       std::vector<RevocationVerdict>& verdicts, ListsForOpenSsl& lists,
                       const std::atomic<bool>* cancelled)
{
    FileTime latest = time;
    for (const auto& crl : authentic)
        latest = std::max(latest, crl->IssuedAt());
    const auto isOpen = [&](size_t i) {
        return verdicts[i].error != 0 && verdicts[i].error != kErrorRevoked && mayBeCleared[i] &&
               latest <= judged[i]->Info().notAfter;
    };
    bool anyOpen = false;
    for (size_t i = 0; i < judged.size(); ++i)
        anyOpen = anyOpen || isOpen(i);
    if (latest == time || !anyOpen)
        return;
    const std::optional<std::vector<Finding>> later = CheckByOpenSsl(
        judged, anchor, authentic, time, validated, clearedByRule, issuers, Reading{.at = latest}, lists, cancelled);
    Require(!cancelled || !*cancelled, kErrorRevocationOffline);
    for (size_t i = 0; later && i < judged.size(); ++i)
    {
        const Finding& finding = (*later)[i];
        if (isOpen(i) && !finding.revoked && !finding.doubtful && !finding.dated)
            verdicts[i].error = 0;
    }
}

/// What the rule found at each certificate of a path, and what it allows of the others' verdicts.
struct RuleVerdicts
{
    std::vector<RevocationVerdict> verdicts;
    /// The issuers of each certificate by which the rule judged it.
    std::vector<Certificates> issuers;
    /// A validated certificate of the issuer's key may sign lists.
    std::vector<bool> mayClear;
    std::vector<bool> clearedByRule;
    /// Neither revoked nor named by a list that no validated key verifies, and no list of its issuer left unread.
    std::vector<bool> mayBeCleared;

    explicit RuleVerdicts(size_t size)
        : verdicts(size), issuers(size), mayClear(size), clearedByRule(size), mayBeCleared(size)
    {}

    void Judge(size_t i, const Crls& crls, const Certificate& certificate, FileTime time, ListSigners& signers,
               const std::atomic<bool>* cancelled)
    {
        RevocationVerdict& verdict = verdicts[i];
        verdict.error =
            CheckRevocation(crls, certificate, issuers[i], time, mayClear[i], &signers, &verdict.reason, cancelled);
        clearedByRule[i] = verdict.error == 0;
        mayBeCleared[i] = verdict.error != kErrorRevoked && verdict.error != kErrorRevocationUnverified &&
                          !HasListNotReadWhole(crls, issuers[i], Cancellation(cancelled));
    }
};

/// A CA may certify the key that signs its lists after the time judged, such as a stamp's: the lists that it signed
/// since tell about that time as the CA's own would. So where a certificate is still open, the signers of lists are
/// validated again, by the same rules, as of the latest issue of a list of the names that could speak of the path, but
/// never as of a time after the check itself: a key that is not valid by then speaks for nobody, and a check of the
/// present time has nothing to learn from later signers. A certificate named by a list that no signer validated at the
/// time judged verified is judged again by the rule among the signers so validated: what their lists date before that
/// time revokes, as the CA's own would, and what they date after it revokes only from then. The lists that they signed
/// are then weighed as above.
void ClearByLaterSigners(std::span<const CertificatePtr> judged, const CertificatePtr& anchor, const Crls& crls,
                         FileTime time, const Certificates& candidates, RuleVerdicts& rule,
                         const std::atomic<bool>* cancelled, size_t depth, const SignerMemo& memo)
{
    const std::vector<const X509_NAME*> names = NamesOfSpeakers(judged, crls);
    FileTime latest = time;
    for (const auto& crl : crls)
    {
        if (std::any_of(names.begin(), names.end(),
                        [&](const X509_NAME* name) { return X509_NAME_cmp(crl->Issuer(), name) == 0; }))
            latest = std::max(latest, crl->IssuedAt());
    }
    latest = std::min(latest, memo.checkTime);
    const bool anyOpen = std::any_of(rule.verdicts.begin(), rule.verdicts.end(), [](const RevocationVerdict& verdict) {
        return verdict.error != 0 && verdict.error != kErrorRevoked;
    });
    if (latest <= time || !anyOpen)
        return;
    SignerMemo later{
        .distrusted = memo.distrusted, .lists = memo.lists, .usage = memo.usage, .checkTime = memo.checkTime};
    ValidatedSigners signers(anchor, crls, latest, candidates, cancelled, depth, later);
    for (size_t i = 0; i < judged.size(); ++i)
    {
        if (rule.verdicts[i].error == kErrorRevocationUnverified)
            rule.Judge(i, crls, *judged[i], time, signers, cancelled);
    }
    const Certificates validated = signers.SignersAndTheirPaths(names);
    const Crls authentic = SignedLists(crls, SignersOfLists(judged, *anchor, validated), cancelled);
    if (!authentic.empty())
        ClearByLaterLists(judged, *anchor, authentic, time, validated, rule.clearedByRule, rule.issuers,
                          rule.mayBeCleared, rule.verdicts, memo.lists, cancelled);
}

std::vector<RevocationVerdict> JudgeAtDepth(std::span<const CertificatePtr> judged, const CertificatePtr& anchor,
                                            const Crls& crls, FileTime time, const Certificates& candidates,
                                            const std::atomic<bool>* cancelled, size_t depth, SignerMemo& memo)
{
    RuleVerdicts rule(judged.size());
    std::vector<RevocationVerdict>& verdicts = rule.verdicts;
    const std::vector<Certificates>& issuers = rule.issuers;
    const std::vector<bool>& clearedByRule = rule.clearedByRule;
    const std::vector<bool>& mayBeCleared = rule.mayBeCleared;
    ValidatedSigners signers(anchor, crls, time, candidates, cancelled, depth, memo);
    const auto issuerInPath = [&](size_t i) { return i + 1 < judged.size() ? judged[i + 1] : anchor; };
    bool revokedByRule = false;
    for (size_t i = 0; i < judged.size(); ++i)
    {
        Require(!cancelled || !*cancelled, kErrorRevocationOffline);
        rule.issuers[i] = FindIssuers(*judged[i], candidates);
        // The path's issuer may sign lists, or a certificate of its key and name that the module validated.
        const CertificatePtr& inPath = issuerInPath(i);
        rule.mayClear[i] = (inPath && MaySignLists(inPath)) ||
                           std::any_of(issuers[i].begin(), issuers[i].end(), [&](const CertificatePtr& issuer) {
                               return MaySignLists(issuer) && signers.Validates(issuer);
                           });
        rule.Judge(i, crls, *judged[i], time, signers, cancelled);
        revokedByRule = revokedByRule || verdicts[i].error == kErrorRevoked;
    }
    // A revocation by the rule decides the path whatever OpenSSL says of the others; without lists OpenSSL clears none.
    if (revokedByRule || !anchor || judged.empty() || crls.empty())
        return verdicts;

    // OpenSSL is given only validated certificates, so that its choice of a list's signer is among them, and only the
    // lists that the path's keys or theirs signed: a list that nobody can be shown to have signed says nothing.
    const Certificates validated = signers.SignersAndTheirPaths(NamesOfSpeakers(judged, crls));
    const Crls authentic = SignedLists(crls, SignersOfLists(judged, *anchor, validated), cancelled);
    if (authentic.empty() ||
        OnlyTheRuleCanSpeak(judged, anchor, authentic, issuers, clearedByRule, Cancellation(cancelled)))
    {
        ClearByLaterSigners(judged, anchor, crls, time, candidates, rule, cancelled, depth, memo);
        return verdicts;
    }

    const std::optional<std::vector<Finding>> findings = CheckByOpenSsl(
        judged, *anchor, authentic, time, validated, clearedByRule, issuers, Reading{}, memo.lists, cancelled);
    Require(!cancelled || !*cancelled, kErrorRevocationOffline);
    for (size_t i = 0; i < judged.size(); ++i)
    {
        RevocationVerdict& verdict = verdicts[i];
        const Finding* const finding = findings ? &(*findings)[i] : nullptr;
        if (finding && finding->revoked)
            verdict = {kErrorRevoked, finding->reason};
        else if (!finding || finding->doubtful)
            verdict.error = verdict.error ? verdict.error : kErrorRevocationOffline;
        else if (!finding->dated && mayBeCleared[i])
            verdict.error = 0;
    }
    ClearByLaterLists(judged, *anchor, authentic, time, validated, clearedByRule, issuers, mayBeCleared, verdicts,
                      memo.lists, cancelled);
    ClearByLaterSigners(judged, anchor, crls, time, candidates, rule, cancelled, depth, memo);

    // OpenSSL reads, for each scope, the one list that it prefers and passes over the others, and it lets a delta
    // list's removeFromCRL lift any entry. So each list that the rule did not weigh and that could speak of a
    // certificate is read once more alone, without delta lists, beside those that the paths of their signers need;
    // and a revocation there for any reason but a hold stands, as on the rule's lists: one on a list of the CA's new
    // key that a newer one leaves out, out of date or issued after the time of the check, where the CA's own list was
    // preferred; one for keyCompromise that a delta list removed.
    for (size_t i = 0; i < judged.size(); ++i)
    {
        Crls speakers;
        Crls others;
        for (const auto& crl : ListsTheRuleDidNotWeigh(authentic, issuers[i], cancelled))
            (crl->SpeaksOf(*judged[i]) ? speakers : others).push_back(crl);
        if (verdicts[i].error == kErrorRevoked || speakers.empty())
            continue;
        if (speakers.size() > kMaxListsReadAlone)
        {
            verdicts[i].error = kErrorRevocationOffline;
            continue;
        }
        for (const auto& speaker : speakers)
        {
            Crls alone = others;
            alone.push_back(speaker);
            const std::optional<std::vector<Finding>> byItself =
                CheckByOpenSsl(judged, *anchor, authentic, time, validated, clearedByRule, issuers,
                               Reading{std::move(alone)}, memo.lists, cancelled);
            Require(!cancelled || !*cancelled, kErrorRevocationOffline);
            if (byItself && (*byItself)[i].reasonButHold)
            {
                verdicts[i] = {kErrorRevoked, *(*byItself)[i].reasonButHold};
                break;
            }
        }
    }
    return verdicts;
}

} // namespace

std::vector<RevocationVerdict> JudgePathRevocation(std::span<const CertificatePtr> judged, const CertificatePtr& anchor,
                                                   const Crls& crls, FileTime time, FileTime checkTime,
                                                   const Certificates& candidates,
                                                   const DistrustedCertificates& distrusted, const char* usage,
                                                   const std::atomic<bool>* cancelled)
{
    // OpenSSL may judge any candidate, on the path or on a list signer's, and the anchor.
    std::vector<const Certificate*> judgeable;
    for (const CertificatePtr& certificate : candidates)
        judgeable.push_back(certificate.get());
    for (const CertificatePtr& certificate : judged)
        judgeable.push_back(certificate.get());
    if (anchor)
        judgeable.push_back(anchor.get());
    ListsForOpenSsl lists(judgeable);
    SignerMemo memo{.distrusted = distrusted, .lists = lists, .usage = usage, .checkTime = checkTime};
    return JudgeAtDepth(judged, anchor, crls, time, candidates, cancelled, 0, memo);
}

} // namespace system_trust
