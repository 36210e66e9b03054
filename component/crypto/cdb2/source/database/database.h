// An open container of records, as indexes and lookups see it.
#pragma once

#include "db_header.h"
#include "db_record.h"

#include <memory>

namespace crypto::cdb2::internal {

/// Keys and values are views into the database, valid as long as it is.
struct IDatabase
{
    virtual ~IDatabase() = default;

    /// Opening checks the header alone; this reads all the data.
    virtual vyr::result_t ValidateDataIntegrity() const = 0;
    /// Moves `position` to the next record; errNoRecord at the end of the data.
    virtual vyr::result_t ReadRecord(RecordPosition& position, vyr::ByteRange& key, vyr::ByteRange& value) const = 0;
    virtual vyr::result_t GetFirstRecordPosition(RecordPosition& position) const = 0;
    virtual vyr::result_t ReadRecordKey(RecordPosition& position, vyr::ByteRange& key) const = 0;
    /// Without its directory.
    virtual vyr::string_view GetName() const = 0;
    virtual std::uint32_t GetRecordCount() const = 0;
    virtual std::uint32_t GetFormatVersion() const = 0;
    virtual DatabaseClass GetClass() const = 0;
    virtual std::uint64_t GetVersion() const = 0;
    virtual const Checksum& GetHeaderChecksum() const = 0;
    virtual const Checksum& GetDataChecksum() const = 0;
};

struct IWritableDatabase : IDatabase
{
    virtual vyr::result_t AddRecord(vyr::ByteRange key, vyr::ByteRange value) = 0;
    /// Makes the records readable, and has the file installed under its name when the database is destroyed.
    virtual vyr::result_t Commit() = 0;
};

using DatabasePtr = std::shared_ptr<IDatabase>;

} // namespace crypto::cdb2::internal
