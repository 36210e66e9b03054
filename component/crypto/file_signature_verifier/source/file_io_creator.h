// Opens the files that the component reads, and creates its temporary ones.
#pragma once

#include <vyr/native_file.h>
#include <vyr/tracer.h>

namespace filesystem_services {

class FileIoCreator
{
public:
    explicit FileIoCreator(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    /// A new file that only this user can open; errAlreadyExists when the name is taken. Unless it is to be kept, it
    /// goes when it is closed. A failure leaves `file` alone.
    vyr::result_t CreateTemporaryFile(std::u16string_view path, bool keep, vyr::NativeFile& file) const;

    vyr::result_t Open(std::u16string_view path, vyr::AccessMode access, vyr::CreateDisposition disposition,
                       vyr::FileFlags flags, vyr::intrusive_ptr<vyr::IIO>& io) const;
    vyr::result_t OpenForSequentialRead(std::u16string_view path, vyr::intrusive_ptr<vyr::IIO>& io) const;

private:
    vyr::TracerHolder tracer_;
};

} // namespace filesystem_services
