// The read-only databases over an item of the host's data storage. Their constructors throw for a bad header.
#pragma once

#include "database_base.h"

#include <storage/file_mapping.h>

namespace crypto::cdb2::internal {

/// Reads the item in place.
class FileMappingDatabase final : public DatabaseBase<IDatabase>
{
public:
    FileMappingDatabase(vyr::TracerHolder tracer, storage::IFileMapping* mapping, storage::mapping_view_size_t viewSize,
                        DatabaseClass expectedClass);

private:
    const ContainerImage& GetImage() const noexcept override { return image_; }

    vyr::intrusive_ptr<storage::IFileMappingView> view_;
    ContainerImage image_;
};

/// Reads a copy of the item.
class InMemoryDatabase final : public DatabaseBase<IDatabase>
{
public:
    InMemoryDatabase(vyr::TracerHolder tracer, vyr::Bytes buffer, DatabaseClass expectedClass);

private:
    const ContainerImage& GetImage() const noexcept override { return image_; }

    vyr::Bytes buffer_;
    ContainerImage image_;
};

} // namespace crypto::cdb2::internal
