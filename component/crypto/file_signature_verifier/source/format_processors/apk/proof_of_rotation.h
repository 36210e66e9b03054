// The attribute by which an APK signer lists its earlier keys, each of which signed its successor's certificate.
#pragma once

#include "format_processors/apk/block_reader.h"
#include "format_processors/apk/signing_schemes.h"
#include "format_processors/zip/zip_result.h"

#include <vyr/vector.h>

namespace filesystem_services::authenticode::apk {

struct ProofOfRotationLevel
{
    vyr::ByteRange signedData;
    vyr::ByteRange certificate;
    std::uint32_t flags = 0;
    /// Of `signature`, which the key of the level before made.
    SignatureAlgorithmId signatureAlgorithm = SignatureAlgorithmId::None;
    vyr::ByteRange signature;
};

using ProofOfRotationLevels = vyr::vector_t<ProofOfRotationLevel>;

/// An attribute of an unknown version has no levels.
ZipResult ParseProofOfRotationAttribute(vyr::ITracer* tracer, BlockReader attribute, ProofOfRotationLevels& levels);
ZipResult VerifyProofOfRotationAttribute(vyr::ITracer* tracer, const ProofOfRotationLevels& levels);

/// Encodes the certificate's key anew from its parts.
bool ExtractSubjectPublicKeyInfo(vyr::ByteRange certificate, vyr::Bytes& keyInfo);

} // namespace filesystem_services::authenticode::apk
