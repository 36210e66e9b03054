/*
 * Opens existing files through the framework's stream interface and creates temporary ones as
 * native files, with failures traced and returned as result codes.
 */
#include "file_io_creator.h"

#include <vyr/framework.h>

namespace filesystem_services {

vyr::result_t FileIoCreator::CreateTemporaryFile(std::u16string_view path, bool keep, vyr::NativeFile& file) const
{
    // CreateNew makes a taken name an error, so an existing file is never opened or cut short.
    // With keep false, removeOnClose is true and the file lasts only as long as it is open.
    const os::OpenOptions options{.access = os::Access::ReadWrite,
                                  .creation = os::Creation::CreateNew,
                                  .ownerOnly = true,
                                  .removeOnClose = !keep};
    // The file is created in a local object and moved out after success, which is how the caller's
    // object stays untouched on failure.
    vyr::NativeFile created;
    VYR_RETURN_IF_FAILED(tracer_, created.Create(path, options),
                         "Failed to create temporary file '" << path << "' for write.");
    file = std::move(created);
    return vyr::sOK;
}

vyr::result_t FileIoCreator::Open(std::u16string_view path, vyr::AccessMode access, vyr::CreateDisposition disposition,
                                  vyr::FileFlags flags, vyr::intrusive_ptr<vyr::IIO>& io) const
{
    using vyr::text::format_hex;
    VYR_TRACE_INFO(tracer_, "Trying to create/open file='"
                                << path << "', accessMode=" << format_hex(access.Bits())
                                << ", createDisposition=" << format_hex(static_cast<std::uint32_t>(disposition))
                                << ", flags=" << format_hex(flags.Bits()) << ".");
    VYR_RETURN_IF_FAILED(tracer_, vyr::CreateFileIo(path, access, disposition, flags, io.put()));
    return vyr::sOK;
}

vyr::result_t FileIoCreator::OpenForSequentialRead(std::u16string_view path, vyr::intrusive_ptr<vyr::IIO>& io) const
{
    return Open(path, vyr::kReadSharingAll, vyr::CreateDisposition::OpenExisting,
                vyr::FileFlag::ReadOnly | vyr::FileFlag::SequentialScan, io);
}

} // namespace filesystem_services
