#include "validation/ev_metadata.h"

#include "validation/ev_roots.h"

#include <crypto/asn1/der/oid_text.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::certificate {

bool ExtendedValidationMetadata::IsCertificateChainEv(vyr::ByteRange rootFingerprint,
                                                      const PolicyList& validPolicies) const
{
    // A root that did not parse leaves no fingerprint, which must not match the entry that has none either.
    if (validPolicies.empty() || rootFingerprint.empty())
        return false;

    const vyr::string_t fingerprint = vyr::text::BytesToHexString(rootFingerprint);
    for (const EvRootEntry& root : kEvRoots)
    {
        if (root.sha256Fingerprint != fingerprint.view())
            continue;
        const vyr::Bytes policy = asn1::der::StringToOid(root.policyOid);
        if (std::find(validPolicies.begin(), validPolicies.end(), policy) != validPolicies.end())
        {
            VYR_TRACE_DEBUG(tracer_, "EV chain on policy " << root.policyOid << ": " << root.caName);
            return true;
        }
    }
    return false;
}

} // namespace crypto::crypto_provider::certificate
