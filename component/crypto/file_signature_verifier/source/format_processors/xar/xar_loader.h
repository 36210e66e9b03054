// Reads and checks the heap of a XAR archive, the bytes that follow its table of contents.
#pragma once

#include "format_processors/xar/xar_toc_parser.h"

#include <crypto/file_signature_verifier/stream_reader.h>
#include <internal/crypto_provider/hash_calculator.h>

namespace filesystem_services::authenticode::xar {

struct XarSignature
{
    /// Of the room that the table gives it, from the start of the file.
    std::uint64_t offset = 0;
    /// All of that room.
    vyr::Bytes signature;
    vyr::vector_t<vyr::Bytes> certificates;
};

using XarSignatures = vyr::vector_t<XarSignature>;

/// Borrows the tracer and the reader. The other operations rely on the bounds that CheckHeapIntegrity has checked.
class XarLoader
{
public:
    XarLoader(vyr::ITracer* tracer, IStreamReader& reader, std::uint64_t heapOffset)
        : tracer_(tracer), reader_(reader), heapOffset_(heapOffset)
    {}

    /// errNotMatched unless the ranges lie apart and inside the file. `end` is where the last of them ends.
    vyr::result_t CheckHeapIntegrity(const XarToc& toc, std::uint64_t& end) const;
    /// `type` is the header's, which the table must agree with.
    vyr::result_t LoadChecksum(const XarTocChecksum& entry, HashType type, crypto::HashValue& checksum) const;
    vyr::result_t LoadSignatures(const vyr::vector_t<XarTocSignature>& entries, XarSignatures& signatures) const;

    // These give errNotMatched for a digest that differs.
    vyr::result_t ValidateChecksum(const crypto::HashValue& expected, vyr::ByteRange bytes) const;
    vyr::result_t CheckFile(const XarTocFile& file, const crypto::HashValue& expected) const;

private:
    using Calculator = vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator>;

    vyr::result_t CreateCalculator(const crypto::HashValue& expected, Calculator& calculator) const;

    vyr::ITracer* tracer_;
    IStreamReader& reader_;
    std::uint64_t heapOffset_;
};

} // namespace filesystem_services::authenticode::xar
