// What revocation lists say about one certificate.
#pragma once

#include "configuration.h"

#include <optional>
#include <span>

namespace system_trust {

using Crls = std::vector<std::shared_ptr<const Crl>>;

struct CrlSet
{
    Crls lists;
};

/// The one rule by which an entry revokes, whichever road the list came in by and whatever the order of the lists and
/// of their entries. `lists` are those issued by the certificate's issuer. An entry revokes from the earlier of its
/// revocation date and its invalidity date (RFC 5280 §5.3.2). One that has begun by `time` revokes, also in a list that
/// is out of date or a delta list, unless it is a hold that such a list no longer vouches for or that a later list
/// released (removeFromCRL, RFC 5280 §5.3.1). Gives the reason, one that may be for a compromise of the key whenever
/// any entry that revokes gives one; nothing when none revokes.
std::optional<uint32_t> FindRevocation(std::span<const Crl* const> lists, const Certificate& certificate,
                                       FileTime time);

/// 0, `kErrorRevoked`, `kErrorNoRevocationCheck` or `kErrorRevocationOffline`. Each of `issuers` has been verified to
/// have signed the certificate. With `kErrorRevoked`, `reason` (may be null) receives the revocation's reason code.
uint32_t CheckRevocation(const Crls& crls, const Certificate& certificate, const Certificates& issuers, FileTime time,
                         uint32_t* reason = nullptr);

} // namespace system_trust
