/*
 * Reads entries out of an opened archive, either whole into memory or in pieces for a handler.
 * Both ways open the archive's current entry, read it and close it, and both hold the content to
 * the size they were given. Reading whole first moves the archive to the entry, while reading in
 * pieces takes the entry that the caller has made current.
 */
#include "format_processors/zip/zip_package.h"

#include "stream_reading.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

ZipResult ReadAndHandleDataByPiecesFromZip(const ZipPackage& package, vyr::MutableByteRange buffer, std::uint64_t size,
                                           IChunkHandler& handler)
{
    while (size != 0)
    {
        std::uint32_t count = 0;
        VYR_RETURN_IF_FAILED(package.tracer, package.archive.ReadCurrentFile(
                                                 buffer.first(std::min<std::uint64_t>(size, buffer.size())), count));
        // The data ran out before the stated size. Without this the loop would not end, since
        // `size` would no longer shrink.
        if (count == 0)
            return Untrusted;
        VYR_RETURN_IF_FAILED(package.tracer, handler.OnNextChunk(buffer.first(count)));
        size -= count;
    }
    return Succeeded;
}

} // namespace

ZipResult ZipPackage::DecompressFile(const ZipEntryInfo& entry, vyr::Bytes& content) const
{
    // Sized before the read, because the read fills just the room it is given; a shorter count
    // below means that the entry states too large a size.
    content.resize(entry.uncompressedSize);
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, archive.GoToFileByPos(entry.posInZipFile, entry.numOfFileInZipFile));
    VYR_RETURN_IF_FAILED(tracer, archive.OpenCurrentFile());
    VYR_RETURN_IF_FAILED(tracer, archive.ReadCurrentFile(content, count));
    if (count != content.size())
        VYR_RETURN_RESULT(tracer, eZipInvalidFormat);
    VYR_RETURN_IF_FAILED(tracer, archive.CloseCurrentFile());
    return Succeeded;
}

ZipResult ZipPackage::ChunkedDecompressFile(std::uint64_t uncompressedSize, IChunkHandler& handler,
                                            vyr::WindowBytes& buffer) const
{
    VYR_RETURN_IF_FAILED(tracer, archive.OpenCurrentFile());
    // A small entry needs no full window. The buffer grows but does not shrink, so later calls
    // with it can do without a new allocation.
    const std::uint64_t pieceSize = std::min<std::uint64_t>(uncompressedSize, kHashWindowSize);
    if (buffer.size() < pieceSize)
        buffer.resize(pieceSize);
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer, ReadAndHandleDataByPiecesFromZip(*this, buffer, uncompressedSize, handler),
                                "Failed to process compressed data");
    VYR_RETURN_IF_FAILED(tracer, archive.CloseCurrentFile());
    return Succeeded;
}

} // namespace filesystem_services::authenticode
