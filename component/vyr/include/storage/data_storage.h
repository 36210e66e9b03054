// The host's store of named items, from which classes read their databases.
#pragma once

#include <vyr/io.h>

namespace storage {

/// The flags that open an existing item for reading.
inline constexpr std::uint32_t kOpenItemForReading = 0;

/// A storage that can map its items also answers IFileMappingFactory.
struct IDataStorage : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x5D7A3C41;

    /// The stream stands at the start of the item.
    virtual vyr::result_t OpenItem(const vyr::u16string_t& name, std::uint32_t flags, vyr::IIO** item) = 0;
};

} // namespace storage
