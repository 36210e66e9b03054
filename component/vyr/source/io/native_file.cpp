#include <os/filesystem.h>
#include <vyr/implements.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

#include <optional>

namespace vyr {
namespace {

std::optional<os::Creation> ToCreation(CreateDisposition disposition) noexcept
{
    switch (disposition)
    {
    case CreateDisposition::CreateAlways:
        return os::Creation::CreateOrTruncate;
    case CreateDisposition::CreateNew:
        return os::Creation::CreateNew;
    case CreateDisposition::OpenAlways:
        return os::Creation::OpenOrCreate;
    case CreateDisposition::OpenExisting:
        return os::Creation::OpenExisting;
    case CreateDisposition::TruncateExisting:
        return os::Creation::TruncateExisting;
    }
    return std::nullopt;
}

std::optional<os::Origin> ToOrigin(SeekOrigin origin) noexcept
{
    switch (origin)
    {
    case SeekOrigin::Begin:
        return os::Origin::Begin;
    case SeekOrigin::Current:
        return os::Origin::Current;
    case SeekOrigin::End:
        return os::Origin::End;
    }
    return std::nullopt;
}

os::Access ToAccess(AccessMode access) noexcept
{
    if (!access.Has(FileAccess::Write))
        return os::Access::Read;
    return access.Has(FileAccess::Read) ? os::Access::ReadWrite : os::Access::Write;
}

template <class T>
result_t StoreOnSuccess(os::Error error, const T& value, T* out) noexcept
{
    if (error == os::Error::None && out)
        *out = value;
    return ResultFromOsError(error);
}

class NativeFileIo : public Implements<IIO>
{
public:
    explicit NativeFileIo(NativeFile file) noexcept : file_(std::move(file)) {}

    result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        return file_.Read(buffer, size, count);
    }
    result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        return file_.Write(buffer, size, count);
    }
    result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        return file_.Seek(origin, offset, position);
    }
    result_t GetPosition(std::uint64_t* position) override { return file_.GetPosition(position); }
    result_t GetSize(std::uint64_t* size) override { return file_.GetSize(size); }
    result_t SetSize(std::uint64_t size) override { return file_.SetSize(size); }
    result_t Flush() override { return file_.Flush(); }

private:
    NativeFile file_;
};

} // namespace

result_t ResultFromOsError(os::Error error) noexcept
{
    return error == os::Error::None ? sOK : ResultFromWin32Error(static_cast<std::uint32_t>(error));
}

result_t ToNativePath(u16string_view path, std::string& nativePath)
{
    string_t narrow;
    const result_t converted = text::ConvertUtf16ToUtf8(path, narrow);
    if (converted == errInvalidArgument || path.find(u'\0') != path.npos)
        return errInvalidPathName;
    if (SUCCEEDED(converted))
        nativePath = narrow.view();
    return converted;
}

result_t NativeFile::Create(u16string_view path, const os::OpenOptions& options)
{
    file_.Close();
    std::string nativePath;
    const result_t converted = ToNativePath(path, nativePath);
    return FAILED(converted) ? converted : ResultFromOsError(file_.Open(nativePath, options));
}

result_t NativeFile::Open(u16string_view path, AccessMode access, CreateDisposition disposition, FileFlags flags)
{
    const std::optional<os::Creation> creation = ToCreation(disposition);
    if (!creation)
        return errInvalidArgument;
    return Create(
        path, {.access = ToAccess(access), .creation = *creation, .sequential = flags.Has(FileFlag::SequentialScan)});
}

result_t NativeFile::Close() noexcept
{
    return is_valid() ? ResultFromOsError(file_.Close()) : sOK;
}

result_t NativeFile::Read(void* buffer, std::uint32_t size, std::uint32_t* count) noexcept
{
    std::size_t done = 0;
    const os::Error error = file_.Read(buffer, size, done);
    return StoreOnSuccess(error, static_cast<std::uint32_t>(done), count);
}

result_t NativeFile::Write(const void* buffer, std::uint32_t size, std::uint32_t* count) noexcept
{
    return StoreOnSuccess(file_.Write(buffer, size), size, count);
}

result_t NativeFile::Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t* position) noexcept
{
    const std::optional<os::Origin> from = ToOrigin(origin);
    std::uint64_t reached = 0;
    return from ? StoreOnSuccess(file_.Seek(*from, offset, reached), reached, position) : errInvalidArgument;
}

result_t NativeFile::GetPosition(std::uint64_t* position) noexcept
{
    return Seek(SeekOrigin::Current, 0, position);
}

result_t NativeFile::GetSize(std::uint64_t* size) const noexcept
{
    std::uint64_t found = 0;
    return StoreOnSuccess(file_.GetSize(found), found, size);
}

result_t NativeFile::SetSize(std::uint64_t size) noexcept
{
    return ResultFromOsError(file_.SetSize(size));
}

result_t NativeFile::Flush() noexcept
{
    return ResultFromOsError(file_.Flush());
}

intrusive_ptr<IIO> CreateNativeFileIo(NativeFile file)
{
    return MakeObject<NativeFileIo>(std::move(file));
}

result_t CreateFileIo(u16string_view path, AccessMode access, CreateDisposition disposition, FileFlags flags, IIO** io)
{
    if (!io)
        return errInvalidArgument;
    NativeFile file;
    const result_t result = file.Open(path, access, disposition, flags);
    if (SUCCEEDED(result))
        *io = CreateNativeFileIo(std::move(file)).detach();
    return result;
}

result_t IsExists(u16string_view path)
{
    std::string nativePath;
    if (const result_t converted = ToNativePath(path, nativePath); FAILED(converted))
        return converted;
    os::FileInfo info;
    const os::Error error = os::Inspect(nativePath, info);
    return error == os::Error::FileNotFound || error == os::Error::PathNotFound ? sFalse : ResultFromOsError(error);
}

result_t RemoveFile(u16string_view path)
{
    std::string nativePath;
    const result_t converted = ToNativePath(path, nativePath);
    return FAILED(converted) ? converted : ResultFromOsError(os::RemoveFile(nativePath));
}

} // namespace vyr
