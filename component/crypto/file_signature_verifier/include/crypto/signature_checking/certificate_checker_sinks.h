// A header of the file verifier, which it keeps under the name of the signature checker that implements these
// interfaces. What the file verifier tells the caller's certificate checker, when the checker offers them.
#pragma once

#include <crypto/file_signature_verifier/file_format.h>
#include <vyr/datetime.h>
#include <vyr/object.h>

namespace crypto::signature_checking {

struct ICertificateCheckerFileFormat : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x352B5A57;

    /// Called once the format's processor has run, and again by the strong-name check.
    virtual vyr::result_t SetFileFormat(filesystem_services::authenticode::FileFormat format) = 0;
};

struct ICertificateCheckerSignatureExpirationTime : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xFC5825B2;

    /// When the verdict on the signature's chain stops holding.
    virtual vyr::result_t SetSignatureExpirationTime(vyr::datetime::TimeValue time) = 0;
};

} // namespace crypto::signature_checking
