// A source of catalogue verdicts: the system's catalogues, or the module's own cache.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/provider_names.h"

namespace filesystem_services::authenticode {

struct IHashVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x01A6100A;

    /// The digests by which catalogues list the file; their sizes tell the algorithms.
    virtual vyr::result_t CalculateFileHashes(const VerifiedFile& file, vyr::vector_t<vyr::Bytes>* hashes) = 0;
    /// Gives the record the verdict on the catalogue that lists the digest. Only the flags tell trust: both sOK and
    /// sFalse are mere successes. The file may be null.
    virtual vyr::result_t VerifyHash(const VerifiedFile* file, vyr::ByteRange hash,
                                     SignatureVerificationData& data) = 0;
    virtual vyr::result_t GetRequiredHashTypes(HashIdList* hashTypes) = 0;
};

} // namespace filesystem_services::authenticode
