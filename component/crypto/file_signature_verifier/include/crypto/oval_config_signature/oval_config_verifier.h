// The public object that checks the detached XML Signature of an OVAL configuration.
#pragma once

#include <vyr/object.h>
#include <vyr/range.h>

namespace vyr {
struct IIO;
}

namespace crypto::oval_config_signature {

inline constexpr vyr::clsid_t kOvalConfigVerifierClassId = 0x3A94E618;

/// Any number of threads may verify at once.
struct IOvalConfigVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x1551F60E;

    /// sOK when the signature's first certificate has the SHA-1 `expectedThumbprint` and its key signed `content`;
    /// errObjectUntrusted when not. The certificate is pinned, not validated: dates, chain and revocation do not count.
    ///
    /// Both streams are read from where they stand. `content` stands for every URI outside the signature, and may be
    /// null for a signature that holds what it signs.
    virtual vyr::result_t Verify(vyr::IIO* signature, vyr::IIO* content, vyr::ByteRange expectedThumbprint) = 0;
};

} // namespace crypto::oval_config_signature
