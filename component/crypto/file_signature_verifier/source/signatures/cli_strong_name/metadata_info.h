// Where the streams and tables of an assembly's metadata lie in the file (ECMA-335 II.24.2).
#pragma once

#include "signatures/cli_strong_name/image_context.h"
#include "signatures/cli_strong_name/metadata_tables.h"

namespace filesystem_services::cli {

struct StreamLocation
{
    /// From the metadata root.
    std::uint32_t offset = 0;
    std::uint32_t size = 0;

    bool IsEmpty() const noexcept { return offset == 0 && size == 0; }
};

struct MetadataInfo
{
    std::uint64_t Locate(StreamLocation stream) const noexcept { return metadataOffset + stream.offset; }
    std::uint64_t Locate(Table table) const noexcept { return rowsOffset + tables.GetTableOffset(table); }

    std::uint64_t metadataOffset = 0;
    StreamLocation tablesStream;
    StreamLocation stringsStream;
    StreamLocation blobStream;
    TableLayout tables;
    /// The file offset of the first row of the first table.
    std::uint64_t rowsOffset = 0;
};

/// sFalse unless the metadata describes exactly one assembly. The three streams together are smaller than the file.
vyr::result_t ReadMetadataInfo(vyr::ITracer* tracer, const ImageContext& context, MetadataInfo& metadata);

/// Reads an entry of the #Blob heap, and returns `outsideHeap` when its index or its length leads out of the heap.
vyr::result_t ReadBlob(IStreamReader& reader, const MetadataInfo& metadata, std::uint32_t index,
                       vyr::result_t outsideHeap, vyr::Bytes& blob);

} // namespace filesystem_services::cli
