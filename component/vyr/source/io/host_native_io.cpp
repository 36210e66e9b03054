#include <vyr/format.h>
#include <vyr/host_native_io.h>

#include <stdexcept>

namespace vyr::detail {
namespace {

constexpr std::uint32_t kOpenExisting = 1;

} // namespace

HostNativeIoPtr CreateHostNativeIo(const string_t& fileName, std::uint32_t mode, IHostRoot& root)
{
    IHostNativeIo* created = nullptr;
    if (FAILED(root.CreateObject(&created, kNativeIoKind)) || !created)
        throw std::runtime_error("can not create 'native io'");

    HostNativeIoPtr io(created);
    SetInt32Property(created, host_property::kDeleteOnClose, 0);
    SetInt32Property(created, host_property::kOpenMode, kOpenExisting);
    SetInt32Property(created, host_property::kAccessMode, mode);
    io->WriteUtf8(host_property::kFileName, fileName.c_str(), static_cast<std::uint32_t>(fileName.size() + 1));

    if (const result_t opened = io->Open(); FAILED(opened))
        throw std::runtime_error(Format("create 'native io' was failed with code ", text::format_hex8(opened)).c_str());
    return io;
}

} // namespace vyr::detail
