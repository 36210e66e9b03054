#include <host/error.h>
#include <host/file_problem.h>
#include <host/streams.h>
#include <vyr/memory_io.h>
#include <vyr/native_file.h>
#include <vyr/text/code_point.h>
#include <vyr/text/encoding.h>

#include <algorithm>

namespace host {
namespace {

/// The module may open a stream's name in place of the stream. With U+FFFD for bytes that are not UTF-8, the name
/// could be another file's; with a lone surrogate it is nobody's, and still shows its extension.
vyr::u16string_t StreamName(const std::string& path)
{
    using namespace vyr::text;
    vyr::u16string_t name = ToUtf16(path);
    if (ToUtf8(name) != path)
        std::replace(name.begin(), name.end(), char16_t{kReplacementCharacter}, char16_t{utf16::kFirstLowSurrogate});
    return name;
}

} // namespace

vyr::intrusive_ptr<vyr::IIO> OpenFile(const std::string& path)
{
    vyr::NativeFile file;
    CheckPath(vyr::ResultFromOsError(file.Handle().Open(path)), path);
    return vyr::CreateNamedFileIo(vyr::CreateNativeFileIo(std::move(file)), StreamName(path));
}

vyr::intrusive_ptr<vyr::IIO> OpenMemory(vyr::ByteRange bytes)
{
    vyr::intrusive_ptr<vyr::IIO> stream;
    Check(vyr::memory_io::CreateReadOnlyMemoryIo(bytes, stream.put()), "cannot make a stream");
    return stream;
}

} // namespace host
