#include "signatures/cli_strong_name/metadata_info.h"

#include <crypto/crypto_provider/provider_result.h>

#include <bit>

namespace filesystem_services::cli {
namespace {

using crypto::crypto_provider::ProviderResult;

constexpr std::size_t kRootHeaderSize = 16;
constexpr std::uint32_t kRootSignature = 0x424A5342; // "BSJB"
constexpr std::size_t kVersionLengthField = 12;
/// After the version text: the flags and the number of streams.
constexpr std::size_t kRootTrailerSize = 4;
constexpr std::size_t kStreamCountField = 2;

/// With its NUL (ECMA-335 II.24.2.2).
constexpr std::size_t kMaxStreamNameSize = 32;
constexpr std::size_t kStreamNameAlignment = 4;
constexpr std::size_t kMaxStreamHeaderSize = 2 * sizeof(std::uint32_t) + kMaxStreamNameSize;

constexpr std::size_t kTablesHeaderSize = 24;
constexpr std::size_t kHeapSizesField = 6;
constexpr std::size_t kValidField = 8;
constexpr std::uint8_t kWideStringsHeap = 0x1;
constexpr std::uint8_t kWideGuidHeap = 0x2;
constexpr std::uint8_t kWideBlobHeap = 0x4;

/// The longest compressed length (ECMA-335 II.23.2).
constexpr std::size_t kMaxBlobPrefixSize = 4;

/// `headers` has room for `count` headers of the largest size.
void ParseStreamHeaders(vyr::ByteRange headers, std::size_t count, MetadataInfo& metadata)
{
    for (; count > 0; --count)
    {
        const StreamLocation location{vyr::TakeLe<std::uint32_t>(headers), vyr::TakeLe<std::uint32_t>(headers)};
        const std::size_t length = vyr::AsText(headers.first(kMaxStreamNameSize)).find('\0');
        if (length == vyr::string_view::npos)
            return;

        const vyr::string_view name = vyr::AsText(headers.first(length));
        if (name == "#~" || name == "#-")
            metadata.tablesStream = location;
        else if (name == "#Blob")
            metadata.blobStream = location;
        else if (name == "#Strings")
            metadata.stringsStream = location;
        headers.remove_prefix(vyr::DivideRoundingUp(length + 1, kStreamNameAlignment) * kStreamNameAlignment);
    }
}

vyr::result_t LocateStreams(vyr::ITracer* tracer, const ImageContext& context, MetadataInfo& metadata)
{
    std::uint64_t position = metadata.metadataOffset;
    Record<kRootHeaderSize> root{};
    VYR_RETURN_IF_FAILED(tracer, ReadRecord(context.reader, position, root));
    if (vyr::LoadLe<std::uint32_t>(root) != kRootSignature)
        VYR_RETURN(tracer, ProviderResult::EncodingError);

    position += vyr::LoadLe<std::uint32_t>(root, kVersionLengthField);
    Record<kRootTrailerSize> trailer{};
    VYR_RETURN_IF_FAILED(tracer, ReadRecord(context.reader, position, trailer));
    const std::size_t count = vyr::LoadLe<std::uint16_t>(trailer, kStreamCountField);
    if (count == 0 || count * kMaxStreamHeaderSize >= context.fileSize)
        VYR_RETURN(tracer, ProviderResult::EncodingError);

    vyr::Bytes headers;
    VYR_RETURN_IF_FAILED(tracer, ReadBytes(context.reader, position, count * kMaxStreamHeaderSize, headers));
    ParseStreamHeaders(headers, count, metadata);

    std::uint64_t totalSize = 0;
    for (const StreamLocation stream : {metadata.tablesStream, metadata.stringsStream, metadata.blobStream})
    {
        totalSize += stream.size;
        if (stream.IsEmpty() || totalSize >= context.fileSize)
            VYR_RETURN(tracer, ProviderResult::EncodingError);
    }
    return vyr::sOK;
}

TableLayout ParseTablesHeader(vyr::ByteRange header)
{
    const auto indexSize = [heapSizes = header.at(kHeapSizesField)](std::uint8_t wideHeap) {
        return (heapSizes & wideHeap) != 0 ? kWideIndexSize : kNarrowIndexSize;
    };
    return {.valid = vyr::LoadLe<std::uint64_t>(header, kValidField),
            .stringIndexSize = indexSize(kWideStringsHeap),
            .guidIndexSize = indexSize(kWideGuidHeap),
            .blobIndexSize = indexSize(kWideBlobHeap)};
}

vyr::result_t ReadRowCounts(IStreamReader& reader, std::uint64_t& position, TableLayout& tables)
{
    vyr::Bytes stored(static_cast<std::size_t>(std::popcount(tables.valid)) * sizeof(std::uint32_t));
    VYR_PASS_IF_FAILED(ReadRecord(reader, position, stored));
    vyr::ByteRange counts = stored;
    for (std::uint8_t number = 0; number < kTableCount; ++number)
    {
        if (tables.IsPresent(Table{number}))
            tables.rowCounts[number] = vyr::TakeLe<std::uint32_t>(counts);
    }
    return vyr::sOK;
}

} // namespace

vyr::result_t ReadMetadataInfo(vyr::ITracer* tracer, const ImageContext& context, MetadataInfo& metadata)
{
    const std::uint32_t rootAddress = context.cor20Header.metadata.virtualAddress;
    VYR_RETURN_IF_FAILED(tracer, context.rvaConverter.Convert(rootAddress, metadata.metadataOffset));
    VYR_PASS_IF_FAILED(LocateStreams(tracer, context, metadata));

    std::uint64_t position = metadata.Locate(metadata.tablesStream);
    Record<kTablesHeaderSize> header{};
    VYR_RETURN_IF_FAILED(tracer, ReadRecord(context.reader, position, header));
    metadata.tables = ParseTablesHeader(header);
    if (!metadata.tables.IsPresent(Table::Assembly))
        VYR_RETURN(tracer, vyr::sFalse);

    VYR_RETURN_IF_FAILED(tracer, ReadRowCounts(context.reader, position, metadata.tables));
    if (metadata.tables.GetRowCount(Table::Assembly) != 1)
        VYR_RETURN(tracer, vyr::sFalse);
    metadata.rowsOffset = position;
    return vyr::sOK;
}

vyr::result_t ReadBlob(IStreamReader& reader, const MetadataInfo& metadata, std::uint32_t index,
                       vyr::result_t outsideHeap, vyr::Bytes& blob)
{
    if (index >= metadata.blobStream.size)
        return outsideHeap;

    std::uint64_t position = metadata.Locate(metadata.blobStream) + index;
    Record<kMaxBlobPrefixSize> start{};
    VYR_PASS_IF_FAILED(ReadRecord(reader, position, start));
    vyr::ByteRange afterPrefix = start;
    const std::uint32_t length = ReadCompressedUnsigned(afterPrefix);
    if (length >= metadata.blobStream.size - index)
        return outsideHeap;
    return ReadBytes(reader, position - afterPrefix.size(), length, blob);
}

} // namespace filesystem_services::cli
