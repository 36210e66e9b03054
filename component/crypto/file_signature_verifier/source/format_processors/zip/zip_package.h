// An opened package as the AppX and JAR checks get it, and how they read its entries.
#pragma once

#include "format_processors/zip/central_directory.h"

#include <vyr/service_locator.h>

namespace filesystem_services::authenticode {

/// Sees an entry's content piece by piece, in order. A failure ends the reading.
struct IChunkHandler
{
    virtual vyr::result_t OnNextChunk(vyr::ByteRange chunk) = 0;

protected:
    ~IChunkHandler() = default;
};

/// Borrows everything, for one pass over the package.
struct ZipPackage
{
    /// The caller has bounded the entry's size.
    ZipResult DecompressFile(const ZipEntryInfo& entry, vyr::Bytes& content) const;
    /// Reads the archive's current entry through `buffer`, which may serve many calls. Untrusted when it ends early.
    ZipResult ChunkedDecompressFile(std::uint64_t uncompressedSize, IChunkHandler& handler,
                                    vyr::WindowBytes& buffer) const;

    vyr::IServiceLocator* locator;
    vyr::ITracer* tracer;
    IZipArchive& archive;
    const CentralDirectoryData& directory;
};

} // namespace filesystem_services::authenticode
