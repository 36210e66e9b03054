// A data storage whose items are the files of one folder.
#pragma once

#include <storage/data_storage.h>

#include <string>

namespace host {

enum class ItemMapping
{
    /// The storage also answers IFileMappingFactory.
    Offered,
    Withheld,
};

/// Whether `name` is a bare file name, which cannot lead out of its folder.
bool IsItemName(std::string_view name) noexcept;

/// Any other name gives errInvalidPathName.
vyr::intrusive_ptr<storage::IDataStorage> CreateFolderStorage(const std::string& folder,
                                                              ItemMapping mapping = ItemMapping::Offered);

} // namespace host
