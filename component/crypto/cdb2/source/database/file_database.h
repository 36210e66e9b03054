// A database in a file.
#pragma once

#include "database_base.h"
#include "db_object.h"

namespace crypto::cdb2::internal {

// Binds DatabaseBase to one DBObject that it holds by value. The image handed to the base through
// GetImage and the commit that it forwards both come from that object, so the two share one
// container.
class FileDatabase final : public DatabaseBase<IWritableDatabase>
{
public:
    explicit FileDatabase(const vyr::TracerHolder& tracer) noexcept : DatabaseBase(tracer), object_(tracer) {}

    vyr::result_t Open(vyr::u16string_view path, DatabaseClass expectedClass);
    vyr::result_t Create(vyr::u16string_view path, DatabaseClass dbClass, std::uint64_t dbVersion);

    vyr::result_t AddRecord(vyr::ByteRange key, vyr::ByteRange value) override;
    vyr::result_t Commit() override { return object_.Commit(); }

private:
    const ContainerImage& GetImage() const noexcept override { return object_.GetImage(); }

    DBObject object_;
};

} // namespace crypto::cdb2::internal
