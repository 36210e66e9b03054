/*
 * Works backwards from the end of a zip archive to the signing block in front of its central
 * directory: the end record gives the directory, and the bytes just before the directory tell
 * whether a block is there. LocateApkParts runs the three searches in that order, since each needs
 * an offset that the one before it stored in ApkParts. EnumerateSignatureSchemas then walks the
 * pairs of the located block, so it needs parts that a Succeeded result filled in. A missing
 * structure ends in NotSigned, whereas a block that has its magic but impossible sizes is
 * Untrusted.
 */
#include "format_processors/apk/signing_block.h"

#include "format_processors/zip/zip_format.h"

#include <vyr/framework.h>

#include <algorithm>
#include <array>

namespace filesystem_services::authenticode::apk {
namespace {

using enum ZipVerifyStatus;
using vyr::text::format_hex;
namespace end_record = zip::end_record;

/// The block's size stands at its start and again before its magic; each pair starts with a size of the same width.
constexpr std::uint32_t kSizeFieldSize = sizeof(std::uint64_t);
constexpr std::uint32_t kMagicSize = kApkSigningBlockMagic.size();
constexpr std::uint32_t kFooterSize = kSizeFieldSize + kMagicSize;

template <class T>
vyr::result_t ReadAt(IStreamReader& reader, std::uint64_t position, T& value)
{
    // The bytes are decoded as little-endian, whatever the host's order; `value` keeps its old
    // content when the read fails.
    std::array<std::uint8_t, sizeof(T)> bytes;
    VYR_PASS_IF_FAILED(ReadExact(reader, position, bytes));
    value = vyr::LoadLe<T>(bytes);
    return vyr::sOK;
}

/// The last record in `tail` whose comment ends exactly where the file does.
std::optional<std::uint32_t> FindEndRecord(vyr::ByteRange tail)
{
    // Sizes grow from the bare record, so the first match is the one nearest the end. A 5-byte
    // comment is matched at kSize + 5, where the length field reads 5. A tail shorter than the
    // record gives nothing.
    for (std::size_t size = end_record::kSize; size <= tail.size(); ++size)
    {
        const vyr::ByteRange record = tail.last(size);
        // The signature's bytes may also occur inside a comment, so the comment length must
        // account for exactly the bytes that follow the record.
        if (vyr::LoadLe<std::uint32_t>(record) == end_record::kSignature &&
            vyr::LoadLe<std::uint16_t>(record, end_record::kCommentLength) == size - end_record::kSize)
            return static_cast<std::uint32_t>(size);
    }
    return std::nullopt;
}

vyr::result_t SearchEndOfCentralDirectory(vyr::ITracer* tracer, IStreamReader& reader, std::uint32_t fileSize,
                                          std::uint32_t& offset)
{
    // Keeps `fileSize - window` below from wrapping, as the first window is a whole record.
    if (fileSize < end_record::kSize)
        return vyr::sFalse;

    // Few archives have a comment, so the small read usually spares the large one.
    for (const std::uint32_t window : {end_record::kSize, std::min(fileSize, end_record::kLargestSize)})
    {
        vyr::Bytes tail(window);
        VYR_RETURN_IF_FAILED(tracer, ReadExact(reader, fileSize - window, tail));
        if (const auto recordSize = FindEndRecord(tail))
        {
            // In a file of 1000 bytes, a 22-byte record with a 10-byte comment has size 32 and
            // starts at 968.
            offset = fileSize - *recordSize;
            VYR_TRACE_INFO(tracer, "End of Central Directory was found at " << offset);
            return vyr::sOK;
        }
    }
    return vyr::sFalse;
}

vyr::result_t SearchCentralDirectory(vyr::ITracer* tracer, IStreamReader& reader, std::uint32_t endRecordOffset,
                                     std::uint32_t& offset)
{
    std::array<std::uint8_t, end_record::kSize> record;
    VYR_RETURN_IF_FAILED(tracer, ReadExact(reader, endRecordOffset, record));

    const auto directory = vyr::LoadLe<std::uint32_t>(record, end_record::kDirectoryOffset);
    if (directory == zip::kZip64Marker)
    {
        VYR_TRACE_INFO(tracer, "Zip64 format was not supported");
        return vyr::sFalse;
    }
    // The directory must start before its end record, which keeps the offsets in ApkParts
    // ascending. An archive without entries, whose empty directory starts where the end record
    // does, also leaves here.
    if (directory >= endRecordOffset)
    {
        VYR_TRACE_INFO(tracer, "strange offset to Central Directory: " << directory);
        return vyr::sFalse;
    }

    std::uint32_t signature = 0;
    VYR_RETURN_IF_FAILED(tracer, ReadAt(reader, directory, signature));
    if (signature != zip::central_header::kSignature)
    {
        VYR_TRACE_INFO(tracer, "incorrect Central Directory signature: " << signature);
        return vyr::sFalse;
    }

    VYR_TRACE_INFO(tracer, "Central Directory was found at " << directory);
    offset = directory;
    return vyr::sOK;
}

ZipResult SearchApkSigningBlock(vyr::ITracer* tracer, IStreamReader& reader, ApkParts& parts)
{
    // The block has no pointer of its own: it is recognised only by ending where the directory
    // starts.
    const std::uint32_t blockEnd = parts.centralDirectoryOffset;
    // The offsets are unsigned, so the room is checked before each subtraction.
    if (blockEnd < kMagicSize)
        return NotSigned;

    std::array<std::uint8_t, kMagicSize> magic;
    VYR_RETURN_IF_FAILED(tracer, ReadExact(reader, blockEnd - kMagicSize, magic), "read APK Signing Block marker");
    if (vyr::AsText(magic) != kApkSigningBlockMagic)
        return NotSigned;
    // From here on the magic has been seen, so whatever does not add up is Untrusted and no longer
    // NotSigned.
    if (blockEnd < kFooterSize)
        VYR_RETURN_RESULT(tracer, Untrusted, "invalid position to APK Signing Block");

    // Neither size counts the first size field.
    std::uint64_t size = 0;
    VYR_RETURN_IF_FAILED(tracer, ReadAt(reader, blockEnd - kFooterSize, size), "read 2nd size of APK Signing Block");
    if (size > UINT32_MAX)
        VYR_RETURN_RESULT(tracer, Untrusted, "2nd size of APK Signing Block too big" << size);
    // The lower bound is a block without pairs, which still holds the second size and the magic: 8
    // + 16 = 24 bytes. The upper bound leaves room for the first size field, so the offset below
    // cannot fall under zero.
    if (size < kFooterSize || size > blockEnd - kSizeFieldSize)
        VYR_RETURN_RESULT(tracer, Untrusted, "invalid size of APK Signing Block: " << size);

    // With the directory at 5000 and a size of 1000, the block starts at 5000 - 8 - 1000 = 3992.
    const auto offset = static_cast<std::uint32_t>(blockEnd - kSizeFieldSize - size);
    std::uint64_t firstSize = 0;
    VYR_RETURN_IF_FAILED(tracer, ReadAt(reader, offset, firstSize), "read 1st size of APK Signing Block");
    if (firstSize != size)
        VYR_RETURN_RESULT(tracer, Untrusted,
                          " 1ts and 2nd sizes of APK Signing Block are different: " << firstSize << " vs " << size);

    parts.signingBlockOffset = offset;
    // The footer is left out, so offset plus size is where the pairs end: for a block from 3992 to
    // 5000 this gives 5000 - 24 - 3992 = 984, and the pairs end at 4976.
    parts.signingBlockSize = blockEnd - kFooterSize - offset;
    VYR_TRACE_INFO(tracer, "APK Signing Block was found at " << offset << ", size is " << parts.signingBlockSize);
    return Succeeded;
}

} // namespace

// Offsets are stored as they are found, so after any result but Succeeded `parts` may be filled
// only in part.
ZipResult LocateApkParts(vyr::ITracer* tracer, IStreamReader& reader, std::uint32_t fileSize, ApkParts& parts)
{
    vyr::result_t found = SearchEndOfCentralDirectory(tracer, reader, fileSize, parts.endOfCentralDirectoryOffset);
    VYR_RETURN_IF_FAILED(tracer, found, "Failed to find End Of Central Directory");
    // sFalse is not a failure code and passes the macro above, so absence needs its own test.
    if (found == vyr::sFalse)
        return NotSigned;

    found = SearchCentralDirectory(tracer, reader, parts.endOfCentralDirectoryOffset, parts.centralDirectoryOffset);
    VYR_RETURN_IF_FAILED(tracer, found, "Failed to find Central Directory");
    if (found == vyr::sFalse)
        return NotSigned;

    ZIP_RETURN_UNLESS_SUCCEEDED(tracer, SearchApkSigningBlock(tracer, reader, parts));
    return Succeeded;
}

std::optional<std::uint32_t> FindSigningBlockBefore(vyr::ITracer* tracer, IStreamReader& reader,
                                                    std::uint64_t directory)
{
    ApkParts parts;
    // The order matters: the size is tested before it is narrowed to 32 bits, and the offsets are
    // compared only once they have been found. Read errors and malformed blocks give nothing too,
    // just like a missing block.
    if (reader.GetSize() > UINT32_MAX ||
        LocateApkParts(tracer, reader, static_cast<std::uint32_t>(reader.GetSize()), parts) != Succeeded ||
        parts.centralDirectoryOffset != directory)
        return std::nullopt;
    return parts.signingBlockOffset;
}

ZipResult EnumerateSignatureSchemas(vyr::ITracer* tracer, IStreamReader& reader, const ApkParts& parts,
                                    SchemaId& preferred, SchemaLocations& locations)
{
    const std::uint64_t end = std::uint64_t{parts.signingBlockOffset} + parts.signingBlockSize;
    // The pairs start behind the block's first size field.
    for (std::uint64_t position = std::uint64_t{parts.signingBlockOffset} + kSizeFieldSize; position < end;)
    {
        std::uint64_t size = 0;
        VYR_RETURN_IF_FAILED(tracer, ReadAt(reader, position, size));
        position += kSizeFieldSize;
        // A pair's size counts its id but not the size field itself. With a size of 100, the value
        // takes 96 bytes behind the 4-byte id, and the next pair starts 100 bytes after this id.
        if (size < sizeof(SchemaId) || !vyr::RangeFits(position, size, end))
            VYR_RETURN_RESULT(tracer, Untrusted, "abnormal schema size: " << size);

        std::uint32_t id = 0;
        VYR_RETURN_IF_FAILED(tracer, ReadAt(reader, position, id));
        VYR_TRACE_INFO(tracer, "Found schema type: " << format_hex(id) << ", size=" << size);

        const bool known = std::count(std::begin(kSchemaPreference), std::end(kSchemaPreference), SchemaId{id}) != 0;
        const SchemaLocation value{position + sizeof(id), size - sizeof(id)};
        // Unknown ids are passed over, even when repeated; a known one may occur once, because the
        // map holds a single location for it.
        if (known && !locations.emplace(SchemaId{id}, value).second)
            VYR_RETURN_RESULT(tracer, Untrusted, "schema " << format_hex(id) << " is already in APK Signing Block");
        position += size;
    }

    // The order of kSchemaPreference decides, not the order in the file: a block with V2 before V3
    // yields V3. `preferred` stays untouched when no known scheme was listed.
    for (const SchemaId id : kSchemaPreference)
    {
        if (locations.contains(id))
        {
            preferred = id;
            return Succeeded;
        }
    }
    return NotSigned;
}

} // namespace filesystem_services::authenticode::apk
