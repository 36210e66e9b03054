// The temporary file that a stream is copied to for the system's checks, and the folder it goes into.
#pragma once

#include <vyr/native_file.h>
#include <vyr/service_locator.h>

namespace filesystem_services::authenticode {

/// The host's %TempIODirectory%, else its %Temp%, else the system's temporary folder.
vyr::result_t FindTempDirectory(vyr::ITracer* tracer, vyr::IServiceLocator* locator, vyr::u16string_t& path);

/// Owns one new file that only this user can open.
class TempFileHolder
{
public:
    explicit TempFileHolder(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}
    ~TempFileHolder();

    /// The name is the prefix, a new GUID and the extension. The file goes when its handle is closed, or, with
    /// `deleteExplicitly`, when the holder is destroyed.
    vyr::result_t CreateTempFile(std::u16string_view directory, std::u16string_view prefix,
                                 std::u16string_view extension, bool deleteExplicitly);

    vyr::NativeFile& GetFile() noexcept { return file_; }
    const vyr::u16string_t& GetPath() const noexcept { return path_; }

private:
    bool Remove() const;
    void Truncate() const;

    vyr::TracerHolder tracer_;
    vyr::NativeFile file_;
    vyr::u16string_t path_;
    bool deleteExplicitly_ = false;
};

} // namespace filesystem_services::authenticode
