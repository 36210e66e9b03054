// The revocation of every certificate of a path, judged at once: the one answer of every road, the chains of files and
// a server's chain alike.
#pragma once

#include "revocation.h"

#include <system_trust/chain.h>

#include <set>

namespace system_trust {

/// The encodings of the certificates that the caller distrusts, as it judges the certificates of a file's own path.
using DistrustedCertificates = std::set<Bytes>;

struct RevocationVerdict
{
    /// 0 when cleared, `kErrorRevoked`, `kErrorNoRevocationCheck` or `kErrorRevocationOffline`.
    uint32_t error = 0;
    uint32_t reason = kCrlReasonUnspecified; ///< With `kErrorRevoked`.
};

/// What the lists say of each of `judged`, a path whose first certificate is issued by the second and so on, and whose
/// last is issued by `anchor`, which is not judged (null when it is not known). `candidates` are the certificates in
/// which the issuers of certificates and lists are sought, those of the path among them.
///
/// The system trust layer's rule (`CheckRevocation`) comes first: an entry in any list of the issuer's key revokes,
/// as does one in a list of the issuer's name, or of a CRL issuer that the certificate's distribution point names,
/// signed by a certificate whose own path to `anchor` this check validates (the list signers); a list there that names
/// the certificate and that none of those keys signed leaves it unknown (`kErrorRevocationUnverified`); and a hold
/// stays until that rule lifts it. Where the rule revokes nothing, OpenSSL's extended CRL check (RFC 5280 §6.3) of the
/// same path, at the same time, over the lists that those keys signed, with only the validated certificates as
/// untrusted, decides what the rule leaves open: it may clear by an
/// indirect list, by lists that divide the reasons between them, by a list of another key of the issuer's name, or by
/// a list of a relative distribution point. Where OpenSSL is stricter, its answer stands, but for a hold on the
/// issuer's own list that the rule lifted. No list clears a certificate of an issuer whose list could not be read
/// whole. No path through one of `distrusted` validates a list's signer, so that a signer counts for nothing whose path
/// holds a certificate that the caller would not trust in a file's own, nor a path that does not allow `usage` (null
/// for any), the extended key usage for which the caller judges `judged`. `checkTime` is the time of the check itself,
/// later than `time` where that is a timestamp's: no signer of lists counts that is not valid by then. Throws
/// `kErrorRevocationOffline` once `cancelled` (may be null) is set.
std::vector<RevocationVerdict> JudgePathRevocation(std::span<const CertificatePtr> judged, const CertificatePtr& anchor,
                                                   const Crls& crls, FileTime time, FileTime checkTime,
                                                   const Certificates& candidates,
                                                   const DistrustedCertificates& distrusted, const char* usage,
                                                   const std::atomic<bool>* cancelled);

} // namespace system_trust
