// A certificate revocation list (RFC 5280 §5), decoded once and then immutable.
#pragma once

#include "decoded_certificate.h"

#include <map>
#include <optional>

namespace system_trust {

class Crl
{
public:
    /// Throws when `der` is not exactly one CRL.
    explicit Crl(ByteView der);

    /// The issuer's name is on the list, its key signed it and may sign such lists.
    bool IsIssuedBy(const Certificate& issuer) const;
    /// The reason code (RFC 5280 §5.3.1) with which the list shows a certificate of its issuer as revoked at `time`,
    /// unspecified when the entry gives none; nothing when it does not show it as revoked then.
    std::optional<uint32_t> RevocationReason(const Certificate& certificate, FileTime time) const;
    /// The list would have to show the certificate if that had been revoked at `time`.
    bool IsConclusiveFor(const Certificate& certificate, FileTime time) const;
    /// When the list was issued (its thisUpdate).
    FileTime IssuedAt() const { return thisUpdate_; }

private:
    struct Entry
    {
        FileTime revokedAt;
        uint32_t reason;
    };

    void ReadExtensions();
    void ReadEntry(const X509_REVOKED* entry);
    bool IsOutdatedAt(FileTime time) const { return nextUpdate_ < time; }
    bool IsInScope(const Certificate& certificate) const;

    Owned<X509_CRL, X509_CRL_free> native_;
    Owned<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> scope_;
    FileTime thisUpdate_ = 0;
    FileTime nextUpdate_ = UINT64_MAX;
    bool complete_ = true;           ///< Not a delta list, and nothing critical in it is unknown.
    std::map<Bytes, Entry> entries_; ///< By the serial number's DER.
};

} // namespace system_trust
