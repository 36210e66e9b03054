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

/// Views into the embedded signature.
struct SignatureBlobs
{
    /// With its header, as it is signed. Of several this is the first, the one that the CMS signature covers.
    std::optional<vyr::ByteRange> codeDirectory;
    /// Without its header.
    std::optional<vyr::ByteRange> cms;
};

struct PageDigests
{
    crypto::crypto_provider::HashType hashType = crypto::crypto_provider::HashType::None;
    /// How many bytes from the start of the file the pages cover.
    std::uint32_t limit = 0;
    std::uint32_t pageSize = 0;
    /// Exactly one digest for each page.
    vyr::Bytes codeSlots;
};

// These two answer a fault of the file with the ProviderResult that is to be its verdict.

/// Finds nothing in bytes that are not a super blob.
vyr::result_t FindSignatureBlobs(vyr::ITracer* tracer, vyr::ByteRange signature, SignatureBlobs& blobs);
vyr::result_t ParseCodeDirectory(vyr::ITracer* tracer, vyr::ByteRange directory, std::uint64_t fileSize,
                                 PageDigests& pages);

/// sFalse at the first page that differs.
vyr::result_t CompareFileHashes(vyr::ITracer* tracer, IStreamReader& file, const PageDigests& pages);

} // namespace filesystem_services::authenticode::mach_o
