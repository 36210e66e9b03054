/*
 * Presents a container file as a database of records, leaving file handling and the commit to the
 * DBObject it holds. The name is set only once opening or creating has succeeded.
 */
#include "file_database.h"

#include <vyr/trace.h>

namespace crypto::cdb2::internal {

vyr::result_t FileDatabase::Open(vyr::u16string_view path, DatabaseClass expectedClass)
{
    VYR_RETURN_IF_FAILED(tracer_, object_.Open(path, DataType::Database, expectedClass), "Failed to open database");
    SetName(path);
    return vyr::sOK;
}

vyr::result_t FileDatabase::Create(vyr::u16string_view path, DatabaseClass dbClass, std::uint64_t dbVersion)
{
    VYR_RETURN_IF_FAILED(tracer_, object_.Create(path, DataType::Database, dbClass, dbVersion),
                         "Failed to create database");
    SetName(path);
    return vyr::sOK;
}

vyr::result_t FileDatabase::AddRecord(vyr::ByteRange key, vyr::ByteRange value)
{
    vyr::Bytes stored;
    VYR_PASS_IF_FAILED(SerializeRecord({key, value}, stored));
    VYR_PASS_IF_FAILED(object_.Append(stored));
    // Counted only after the append succeeded. The new count stays in memory until a commit writes
    // the header.
    object_.SetRecordCount(object_.GetRecordCount() + 1);
    return vyr::sOK;
}

} // namespace crypto::cdb2::internal
