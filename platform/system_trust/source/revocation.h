// What revocation lists say about one certificate.
#pragma once

#include "configuration.h"

#include <atomic>
#include <optional>
#include <span>

namespace system_trust {

using Crls = std::vector<std::shared_ptr<const Crl>>;

struct CrlSet
{
    Crls lists;
};

/// A list of a certificate's issuer: signed by the issuer's key under the issuer's name.
struct IssuedList
{
    const Crl* list;
    /// A certificate of that key and name may sign lists (RFC 5280 §4.2.1.3, cRLSign). Only then may the list clear the
    /// certificate or lift a hold; any list of the issuer's key revokes.
    bool mayClear;
};

/// A certificate of that key and name may sign lists (RFC 5280 §4.2.1.3, cRLSign).
bool MaySignLists(const CertificatePtr& issuer);

/// Every candidate that signed the certificate. They share a key, but not the right to sign CRLs.
Certificates FindIssuers(const Certificate& certificate, const Certificates& candidates);

/// The lists that one of `signers` signed under its name, in their order. A list whose signature fails says nothing,
/// and left among the others it could be the one that a reader prefers, and make the answer depend on their order.
/// The keys of the first signers are tried first, and few of each name; `unjudged` (may be null) takes the lists that
/// none of those signed where more keys bear their name, of which one may have signed them. Throws
/// `kErrorRevocationOffline` once `cancelled` (may be null) is set.
Crls SignedLists(const Crls& crls, std::span<const Certificate* const> signers, const std::atomic<bool>* cancelled,
                 Crls* unjudged = nullptr);

/// The one rule by which an entry revokes, whichever road the list came in by and whatever the order of the lists and
/// of their entries (RFC 5280 §5.3.1). An entry revokes from the earliest of its revocation date, its invalidity date
/// (§5.3.2) and the issue of its list, in any list, also one out of date or a delta list; a hold only until a later
/// list, current at `time`, lifts it: a delta list's removeFromCRL, or a complete list that covers the certificate and
/// no longer names it. Gives the reason, one that may be for a compromise of the key whenever any entry that revokes
/// gives one; nothing when none revokes.
std::optional<uint32_t> FindRevocation(std::span<const IssuedList> lists, const Certificate& certificate, FileTime time,
                                       const Cancellation& cancellation = Cancellation());

/// The certificates, besides the path's own, that may sign a certificate's lists: only those whose path the module
/// itself builds and validates, so that a certificate that nothing certified counts for nothing.
class ListSigners
{
public:
    /// The validated certificates of `name` that may sign lists (RFC 5280 §4.2.1.3, cRLSign).
    virtual const Certificates& SignersNamed(const X509_NAME* name) = 0;

protected:
    ~ListSigners() = default;
};

/// 0, `kErrorRevoked`, `kErrorNoRevocationCheck`, `kErrorRevocationOffline` or `kErrorRevocationUnverified`. Each of
/// `issuers` has been verified to have signed the certificate, so they share its issuer's name and key; `mayClear`
/// says that a validated certificate of that key may sign lists. A list of the issuer's name, or of a CRL issuer that
/// the certificate's distribution point names, that names the certificate counts when that key or one of `signers`
/// (may be null) signed it; when none did, the revocation is unknown whatever the others say
/// (`kErrorRevocationUnverified`). With `kErrorRevoked`, `reason` (may be null) receives the revocation's reason code.
/// Throws `kErrorRevocationOffline` once `cancelled` (may be null) is set. Linear in the lists: only those that name
/// the certificate, or of the issuer's name that could clear it, are verified, each once for each key, however many
/// certificates are checked against it.
uint32_t CheckRevocation(const Crls& crls, const Certificate& certificate, const Certificates& issuers, FileTime time,
                         bool mayClear, ListSigners* signers, uint32_t* reason = nullptr,
                         const std::atomic<bool>* cancelled = nullptr);

} // namespace system_trust
