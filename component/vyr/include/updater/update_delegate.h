// How the host's updater offers new databases to the objects that read them.
//
// VerifyUpdate opens and checks the new data and disturbs nothing that is in use. After it has succeeded the updater
// calls either HandleUpdate, which switches to that data, or RollbackUpdate, which drops it.
#pragma once

#include <storage/data_storage.h>
#include <vyr/vector.h>

namespace updater {

struct UpdatedFile
{
    /// The name by which the file's readers know it, without a directory.
    vyr::u16string_t originalName;
    /// Where the update delivered it.
    vyr::u16string_t newName;
};

struct UpdateCategory
{
    vyr::u16string_t categoryName;
    vyr::vector_t<UpdatedFile> files;
};

/// For an object that reads files: the new ones already stand at the paths it was configured with.
struct IUpdateDelegate : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xFF89859B;

    virtual vyr::result_t VerifyUpdate(const vyr::vector_t<UpdateCategory>& categories) = 0;
    virtual vyr::result_t HandleUpdate() = 0;
    virtual vyr::result_t RollbackUpdate() = 0;
};

struct StorageUpdateItem
{
    vyr::u16string_t name;
};

struct StorageUpdateInfo
{
    vyr::u16string_t storagePath;
    vyr::vector_t<StorageUpdateItem> items;
};

/// For an object that reads a data storage: `storage` holds the new items, and `info` names them.
struct IStorageUpdateDelegate : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x08D05DD5;

    virtual vyr::result_t VerifyUpdate(storage::IDataStorage* storage, const StorageUpdateInfo& info) = 0;
    virtual vyr::result_t HandleUpdate() = 0;
    virtual vyr::result_t RollbackUpdate() = 0;
};

} // namespace updater
