// The signature embedded in a Mach-O image: a code directory of page digests, and a CMS signature over it.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/range.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

#include <optional>

namespace filesystem_services::authenticode::mach_o {

inline constexpr std::uint32_t kSuperBlobHeaderSize = 12;

/// A blob that the index lists under the number of a special slot of the code directory, such as the requirements or
/// the entitlements. The directory seals it with the digest in that slot.
struct SpecialBlob
{
    std::uint32_t slot = 0;
    /// With its header.
    vyr::ByteRange blob;
};

/// Views into the embedded signature.
struct SignatureBlobs
{
    /// With its header, as it is signed. Of several this is the first, the one that the CMS signature covers.
    std::optional<vyr::ByteRange> codeDirectory;
    /// Without its header.
    std::optional<vyr::ByteRange> cms;
    vyr::vector_t<SpecialBlob> specialBlobs;
    /// What the super blob states, within the room that the load command gives the signature.
    std::uint32_t superBlobSize = 0;
};

/// A special blob with the digest that the code directory gives for it.
struct SealedBlob
{
    std::uint32_t slot = 0;
    /// Empty when no slot of the directory covers the blob.
    vyr::Bytes digest;
    vyr::Bytes blob;
};

/// What the code directory seals: the pages of the file, and the special blobs of the signature.
struct SealedContent
{
    crypto::crypto_provider::HashType hashType = crypto::crypto_provider::HashType::None;
    /// How many bytes from the start of the file the pages cover.
    std::uint32_t limit = 0;
    std::uint32_t pageSize = 0;
    /// Exactly one digest for each page.
    vyr::Bytes codeSlots;
    vyr::vector_t<SealedBlob> sealedBlobs;
};

// These two answer a fault of the file with the ProviderResult that is to be its verdict.

/// Finds nothing in bytes that are not a super blob.
vyr::result_t FindSignatureBlobs(vyr::ITracer* tracer, vyr::ByteRange signature, SignatureBlobs& blobs);
/// Requires the code directory.
vyr::result_t ParseCodeDirectory(vyr::ITracer* tracer, const SignatureBlobs& blobs, std::uint64_t fileSize,
                                 SealedContent& content);

// These answer sFalse at the first blob or page that differs from its digest.
vyr::result_t CompareSealedBlobs(vyr::ITracer* tracer, const SealedContent& content);
vyr::result_t CompareFileHashes(vyr::ITracer* tracer, IStreamReader& file, const SealedContent& content);

} // namespace filesystem_services::authenticode::mach_o
