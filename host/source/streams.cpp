#include <host/error.h>
#include <host/streams.h>
#include <vyr/memory_io.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

namespace host {

vyr::intrusive_ptr<vyr::IIO> OpenFile(const std::string& path)
{
    vyr::NativeFile file;
    Check(vyr::ResultFromOsError(file.Handle().Open(path)), path);
    return vyr::CreateNamedFileIo(vyr::CreateNativeFileIo(std::move(file)), vyr::text::ToUtf16(path));
}

vyr::intrusive_ptr<vyr::IIO> OpenMemory(vyr::ByteRange bytes)
{
    vyr::intrusive_ptr<vyr::IIO> stream;
    Check(vyr::memory_io::CreateReadOnlyMemoryIo(bytes, stream.put()), "cannot make a stream");
    return stream;
}

} // namespace host
