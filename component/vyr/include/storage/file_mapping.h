// Items of a data storage, mapped into memory by the host.
#pragma once

#include <vyr/object.h>
#include <vyr/range.h>

namespace storage {

using mapping_size_t = std::uint64_t;
using mapping_view_size_t = std::uint32_t;

enum class MappingAccess : std::uint32_t
{
    Read = 1,
};

/// Keeps its bytes mapped, also after its mapping and its storage have been released.
struct IFileMappingView : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x5D7A3C43;

    /// At least as many bytes as were asked for.
    virtual vyr::result_t GetRange(vyr::ByteRange& bytes) = 0;
};

struct IFileMapping : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x5D7A3C42;

    virtual vyr::result_t MapView(MappingAccess access, std::uint64_t offset, mapping_view_size_t size,
                                  IFileMappingView** view) = 0;
};

struct IFileMappingFactory : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x0CA60296;

    /// Covers the first `size` bytes of the item.
    virtual vyr::result_t CreateFileMapping(vyr::u16string_view name, MappingAccess access, mapping_size_t size,
                                            IFileMapping** mapping) = 0;
};

} // namespace storage
