// A certificate revocation list (RFC 5280 §5), decoded once and then immutable.
#pragma once

#include "decoded_certificate.h"

#include <map>
#include <optional>
#include <vector>

namespace system_trust {

class Crl
{
public:
    /// Throws when `der` is not exactly one CRL.
    explicit Crl(ByteView der);

    /// The list bears the issuer's name and its key's valid signature: all that a revocation on it needs. Whether the
    /// issuer may sign lists is a question only for what the list clears.
    bool IsSignedBy(const Certificate& issuer) const;
    struct Entry
    {
        FileTime revokedAt;
        uint32_t reason; ///< RFC 5280 §5.3.1; unspecified when the entry gives none.
        /// When the key is known or suspected to have been compromised, or the certificate otherwise became invalid
        /// (RFC 5280 §5.3.2): may be earlier than `revokedAt`. Absent when the entry gives none.
        std::optional<FileTime> invalidSince;
    };

    /// The list's entries for a certificate of its issuer, removals from a delta list included, in the list's order: a
    /// list may name a serial number more than once.
    std::vector<Entry> EntriesFor(const Certificate& certificate) const;
    /// The list would have to show the certificate if that had been revoked at `time`.
    bool IsConclusiveFor(const Certificate& certificate, FileTime time) const;
    /// A complete list whose scope holds the certificate, issued while the certificate was valid: one that leaves it
    /// out no longer revokes it, and so releases a hold (RFC 5280 §5.3.1). One issued later may have dropped it as
    /// expired.
    bool Covers(const Certificate& certificate) const;
    /// When the list was issued (its thisUpdate).
    FileTime IssuedAt() const { return thisUpdate_; }
    bool IsOutdatedAt(FileTime time) const { return nextUpdate_ < time; }

private:
    void ReadExtensions();
    void ReadEntry(const X509_REVOKED* entry);
    bool IsInScope(const Certificate& certificate) const;

    Owned<X509_CRL, X509_CRL_free> native_;
    Owned<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> scope_;
    FileTime thisUpdate_ = 0;
    FileTime nextUpdate_ = UINT64_MAX;
    bool complete_ = true;                ///< Not a delta list, and nothing critical in it is unknown.
    std::multimap<Bytes, Entry> entries_; ///< By the serial number's DER.
};

} // namespace system_trust
