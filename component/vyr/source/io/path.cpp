/*
 * Splits and joins paths at '/' as plain text, and asks the operating system about files and
 * loaded modules. The `FileName` and `ParentPath` overloads share two templates and return views
 * into their argument, which must outlive them. The functions that reach the system report
 * failures as a `result_t`.
 */
#include <vyr/path.h>

#include <os/filesystem.h>
#include <os/module.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

namespace vyr::filesystem {

namespace {

constexpr char kSeparator = '/';

template <class View>
View NameOf(View path) noexcept
{
    // Without a separator `rfind` gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    return path.substr(path.rfind(kSeparator) + 1);
}

template <class View>
View ParentOf(View path) noexcept
{
    const size_t nameStart = path.size() - NameOf(path).size();
    // The separator before the name is dropped unless it is the root: "a/b" gives "a", "/b" gives
    // "/", and "b" gives an empty view.
    return path.substr(0, nameStart > 1 ? nameStart - 1 : nameStart);
}

} // namespace

string_view FileName(string_view path) noexcept
{
    return NameOf(path);
}

u16string_view FileName(u16string_view path) noexcept
{
    return NameOf(path);
}

string_view ParentPath(string_view path) noexcept
{
    return ParentOf(path);
}

u16string_view ParentPath(u16string_view path) noexcept
{
    return ParentOf(path);
}

u16string_t& JoinPath(u16string_t& path, u16string_view name)
{
    if (!name.empty() && !path.empty() && path.back() != kSeparator)
        path += kSeparator;
    return path += name;
}

u16string_t MakeLibraryFileName(string_view name)
{
    return text::ToUtf16(name) + u".dll";
}

result_t IsRegularFile(u16string_view path)
{
    std::string nativePath;
    if (const result_t result = ToNativePath(path, nativePath); FAILED(result))
        return result;
    os::FileInfo info;
    if (const os::Error error = os::Inspect(nativePath, info, os::Links::Keep); error != os::Error::None)
        return ResultFromOsError(error);
    // Something that exists but is of another kind gives `sFalse`, not an error.
    return info.kind == os::FileKind::Regular ? sOK : sFalse;
}

result_t GetModuleFilePath(const void* address, u16string_t& path) noexcept
try
{
    os::ModuleInfo module;
    if (const os::Error error = os::FindModule(address, module); error != os::Error::None)
        return ResultFromOsError(error);
    return text::ConvertUtf8ToUtf16(module.path, path);
}
catch (const std::bad_alloc&)
{
    return errOutOfMemory;
}

} // namespace vyr::filesystem
