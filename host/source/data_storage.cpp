/*
 * Presents one folder as a storage whose items are opened by name, for reading only. Both ways in,
 * OpenItem for a stream and CreateFileMapping for mapped memory, go through FolderStorage::Open,
 * which turns the name into a path directly below the folder. A mapping owns its opened file and
 * produces views on request. CreateFolderStorage decides whether the mapping interface is there at
 * all.
 */
#include <host/data_storage.h>
#include <storage/file_mapping.h>
#include <vyr/framework.h>
#include <vyr/native_file.h>

namespace host {
namespace {

using storage::MappingAccess;

class FileMappingView : public vyr::Implements<storage::IFileMappingView>
{
public:
    explicit FileMappingView(os::FileView view) noexcept : view_(std::move(view)) {}

    // The range points into the mapped view, so a caller has to keep this object for as long as it
    // reads the bytes.
    vyr::result_t GetRange(vyr::ByteRange& bytes) override
    {
        bytes = view_.Bytes();
        return vyr::sOK;
    }

private:
    os::FileView view_;
};

class FileMapping : public vyr::Implements<storage::IFileMapping>
{
public:
    FileMapping(vyr::NativeFile file, storage::mapping_size_t size) noexcept : file_(std::move(file)), size_(size) {}

    vyr::result_t MapView(MappingAccess access, std::uint64_t offset, storage::mapping_view_size_t size,
                          storage::IFileMappingView** view) override
    try
    {
        if (access != MappingAccess::Read)
            return vyr::errAccessDenied;
        // The bound is the size given to CreateFileMapping. With a size of 100, offset 90 and size
        // 10 fit, while offset 90 and size 20 do not.
        if (!view || !vyr::RangeFits(offset, size, size_))
            return vyr::errInvalidArgument;

        // Mapped into a local first, so that *view is set only once there is something to hand
        // over.
        os::FileView mapped;
        VYR_PASS_IF_FAILED(vyr::ResultFromOsError(mapped.Map(file_.Handle(), os::Access::Read, offset, size)));
        *view = vyr::MakeObject<FileMappingView>(std::move(mapped)).detach();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

private:
    vyr::NativeFile file_;
    storage::mapping_size_t size_;
};

class FolderStorage : public vyr::Implements<storage::IDataStorage>
{
public:
    explicit FolderStorage(std::string folder) noexcept : folder_(std::move(folder)) {}

    vyr::result_t OpenItem(const vyr::u16string_t& name, std::uint32_t flags, vyr::IIO** item) override
    try
    {
        if (!item || flags != storage::kOpenItemForReading)
            return vyr::errInvalidArgument;

        vyr::NativeFile file;
        VYR_PASS_IF_FAILED(Open(name, file));
        *item = vyr::CreateNativeFileIo(std::move(file)).detach();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

protected:
    vyr::result_t Open(vyr::u16string_view name, vyr::NativeFile& file) const
    {
        std::string fileName;
        VYR_PASS_IF_FAILED(vyr::ToNativePath(name, fileName));
        // Tested after the conversion, on the very bytes that are joined to the folder below.
        if (!IsItemName(fileName))
            return vyr::errInvalidPathName;
        return vyr::ResultFromOsError(file.Handle().Open(folder_ + '/' + fileName));
    }

private:
    std::string folder_;
};

// Inherits the opening of items and adds the second interface, so that both find the same file
// under a name.
class MappingFolderStorage : public vyr::Extends<FolderStorage, storage::IFileMappingFactory>
{
public:
    using Extends::Extends;

    vyr::result_t CreateFileMapping(vyr::u16string_view name, MappingAccess access, storage::mapping_size_t size,
                                    storage::IFileMapping** mapping) override
    try
    {
        if (access != MappingAccess::Read)
            return vyr::errAccessDenied;
        if (!mapping)
            return vyr::errInvalidArgument;

        vyr::NativeFile file;
        VYR_PASS_IF_FAILED(Open(name, file));
        *mapping = vyr::MakeObject<FileMapping>(std::move(file), size).detach();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())
};

} // namespace

bool IsItemName(std::string_view name) noexcept
{
    // Keeps an item directly inside the folder: "a.cat" and "..a" pass, while "../a.cat" and
    // "sub/a.cat" fail on the slash. An empty name or a dot name would lead to a folder instead of
    // an item.
    return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos;
}

vyr::intrusive_ptr<storage::IDataStorage> CreateFolderStorage(const std::string& folder, ItemMapping mapping)
{
    // Open puts a slash after the folder, so an empty one would turn "a.cat" into "/a.cat", at the
    // root. The dot gives "./a.cat", in the working directory.
    const std::string path = folder.empty() ? "." : folder;
    if (mapping == ItemMapping::Offered)
        return vyr::MakeObject<MappingFolderStorage>(path);
    return vyr::MakeObject<FolderStorage>(path);
}

} // namespace host
