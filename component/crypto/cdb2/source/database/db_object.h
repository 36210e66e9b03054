// A container in a file: the reader of databases and indexes, and their only writer.
#pragma once

#include "container_image.h"

#include <vyr/native_file.h>

#include <memory>

namespace crypto::cdb2::internal {

/// A new container is written under a temporary name beside its path. Closing installs it when it has been committed
/// and removes it otherwise, so no reader ever finds half a container. Takes no lock.
class DBObject
{
public:
    explicit DBObject(vyr::TracerHolder tracer) noexcept;
    ~DBObject();
    DBObject(const DBObject&) = delete;
    DBObject& operator=(const DBObject&) = delete;

    /// Checks the header and maps the file; the data is not read.
    vyr::result_t Open(vyr::u16string_view path, DataType expectedType, DatabaseClass expectedClass);
    vyr::result_t Create(vyr::u16string_view path, DataType dataType, DatabaseClass dbClass, std::uint64_t dbVersion);
    void Close() noexcept;

    /// errInvalidSize, with nothing written, when the container would reach 4 GiB.
    vyr::result_t Append(vyr::ByteRange bytes);
    void SetRecordCount(std::uint32_t count) noexcept { image_.header.recordCount = count; }
    void SetParentChecksum(const Checksum& checksum) noexcept { image_.header.parentChecksum = checksum; }
    /// Completes the header and maps the file. It refuses a container that has lost a write.
    vyr::result_t Commit();
    vyr::result_t CancelCommitOnClose();

    const DBHeader& GetHeader() const noexcept { return image_.header; }
    std::uint32_t GetRecordCount() const noexcept { return image_.header.recordCount; }
    /// Has bytes after Open or Commit.
    const ContainerImage& GetImage() const noexcept { return image_; }

private:
    class Saver;

    vyr::result_t CreateTemporaryFile(vyr::u16string_view path);
    vyr::result_t ReadAt(std::uint32_t offset, vyr::MutableByteRange buffer);
    vyr::result_t WriteAt(std::uint32_t offset, vyr::ByteRange bytes);
    vyr::result_t WriteHeader();
    vyr::result_t ReInit();
    void Unmap() noexcept;
    void TraceOpened(vyr::u16string_view path) const;

    vyr::TracerHolder tracer_;
    ContainerImage image_;
    vyr::NativeFile file_;
    /// Set while a new container is being written.
    std::unique_ptr<Saver> saver_;
    os::FileView view_;
    vyr::result_t writeFailure_ = vyr::sOK;
};

} // namespace crypto::cdb2::internal
