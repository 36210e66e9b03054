// The check of a zip archive that is signed by APK Signature Scheme v2, v3 or v3.1.
#pragma once

#include "format_processors/apk/schema_verifier.h"

namespace filesystem_services::authenticode::apk {

/// Verifies only the newest scheme that the file carries.
class Signature2PlusVerifier
{
public:
    Signature2PlusVerifier(vyr::IServiceLocator* locator, vyr::ITracer* tracer) : locator_(locator), tracer_(tracer) {}

    /// NotSigned leaves the file to the other kinds of zip signature; anything else is its verdict.
    ZipResult VerifySignatureByIo(IStreamReader& reader, SignatureVerificationData& data) const;

private:
    ZipResult VerifySigners(vyr::ByteRange value, SchemaId schema, const SchemaLocations& locations,
                            SignatureVerificationData& data, VerifiedSigners& signers) const;
    ZipResult VerifyContent(IStreamReader& reader, const ApkParts& parts, SignedContentDigests digests,
                            SignatureVerificationData& data) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
};

} // namespace filesystem_services::authenticode::apk
