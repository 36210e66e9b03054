// The reading operations of a database, the same for every back-end.
#pragma once

#include "container_image.h"
#include "database.h"

#include <vyr/path.h>
#include <vyr/text/encoding.h>

namespace crypto::cdb2::internal {

// Implements the reading side of a database interface on top of a single hook, GetImage, through
// which a back-end supplies its header and bytes. Nearly everything is forwarded to that image at
// the time of the call, so no header field is cached here. The interface is a parameter so that
// read-only and writable databases can share the code. The name is separate state, empty until
// SetName is called.
template <class Interface>
class DatabaseBase : public Interface
{
public:
    explicit DatabaseBase(vyr::TracerHolder tracer) noexcept : tracer_(std::move(tracer)) {}
    DatabaseBase(const DatabaseBase&) = delete;
    DatabaseBase& operator=(const DatabaseBase&) = delete;

    /// Keeps the last component of the path or item name.
    void SetName(vyr::u16string_view path) { name_ = vyr::text::ToUtf8(vyr::filesystem::FileName(path)); }

    vyr::result_t ValidateDataIntegrity() const override { return GetImage().ValidateDataIntegrity(tracer_); }

    vyr::result_t ReadRecord(RecordPosition& position, vyr::ByteRange& key, vyr::ByteRange& value) const override
    {
        return GetImage().ReadRecord(position, key, value);
    }

    vyr::result_t GetFirstRecordPosition(RecordPosition& position) const override
    {
        position = GetImage().header.dataBegin;
        return vyr::sOK;
    }

    vyr::result_t ReadRecordKey(RecordPosition& position, vyr::ByteRange& key) const override
    {
        // The value is parsed and dropped, so the position still moves past the whole record.
        vyr::ByteRange value;
        return GetImage().ReadRecord(position, key, value);
    }

    vyr::string_view GetName() const override { return name_; }
    std::uint32_t GetRecordCount() const override { return GetImage().header.recordCount; }
    std::uint32_t GetFormatVersion() const override { return GetImage().header.version; }
    DatabaseClass GetClass() const override { return GetImage().header.dbClass; }
    std::uint64_t GetVersion() const override { return GetImage().header.dbVersion; }
    const Checksum& GetHeaderChecksum() const override { return GetImage().header.headerChecksum; }
    const Checksum& GetDataChecksum() const override { return GetImage().header.dataChecksum; }

protected:
    // The checksum getters hand out references into this image, so it must outlive the call.
    virtual const ContainerImage& GetImage() const noexcept = 0;

    vyr::TracerHolder tracer_;

private:
    vyr::string_t name_;
};

} // namespace crypto::cdb2::internal
