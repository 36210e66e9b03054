// The owner of the temporary file of a container that is being written.
#pragma once

#include "db_object.h"

namespace crypto::cdb2::internal {

/// Its destructor installs or discards the file. Failures are only traced, and leave the final path as it was.
class DBObject::Saver
{
public:
    /// `file` is open on the temporary path and outlives the saver.
    Saver(vyr::TracerHolder tracer, vyr::NativeFile& file, vyr::u16string_view temporaryPath,
          vyr::u16string_view finalPath);
    ~Saver();
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    void SetCommitted(bool committed) noexcept { committed_ = committed; }

private:
    void Install();
    void Discard();
    vyr::result_t FlushAndClose();
    vyr::result_t MoveIntoPlace() const;
    vyr::result_t RemoveFileWithRetry(vyr::u16string_view path, int attempts) const;

    vyr::TracerHolder tracer_;
    vyr::NativeFile& file_;
    vyr::u16string_t temporaryPath_;
    vyr::u16string_t finalPath_;
    bool committed_ = false;
};

} // namespace crypto::cdb2::internal
