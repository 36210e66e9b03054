// Opening and creating databases. Every output is written only on success.
#pragma once

#include "certdb_v21.h"
#include "rootcertdb.h"

#include <storage/data_storage.h>
#include <storage/file_mapping.h>

namespace crypto::cdb2::internal {

/// Picks the back-end of a container.
class DatabaseProvider
{
public:
    explicit DatabaseProvider(vyr::TracerHolder tracer) noexcept : tracer_(std::move(tracer)) {}

    vyr::result_t Open(vyr::u16string_view path, DatabaseClass expectedClass, DatabasePtr& database) const;
    /// Maps the item when the storage can, and reads it into memory otherwise.
    vyr::result_t Open(storage::IDataStorage& storage, const vyr::u16string_t& name, DatabaseClass expectedClass,
                       DatabasePtr& database) const;
    vyr::result_t Create(vyr::u16string_view path, DatabaseClass dbClass, std::uint64_t dbVersion,
                         std::shared_ptr<IWritableDatabase>& database) const;

private:
    struct Item;

    vyr::result_t OpenMapped(storage::IFileMappingFactory& factory, Item item, DatabaseClass expectedClass,
                             DatabasePtr& database) const;
    vyr::result_t OpenInMemory(const Item& item, DatabaseClass expectedClass, DatabasePtr& database) const;

    vyr::TracerHolder tracer_;
};

/// Where a database and its index are.
struct DatabaseLocation
{
    /// Null when `path` names a file.
    storage::IDataStorage* storage = nullptr;
    vyr::u16string_t path;
    vyr::u16string_t indexDirectory;
    DataCheck dataCheck = DataCheck::WhenIndexing;
};

/// Opens the reputation database with its index.
class CertDbV2Provider
{
public:
    explicit CertDbV2Provider(vyr::TracerHolder tracer) noexcept : tracer_(std::move(tracer)) {}

    vyr::result_t Open(const DatabaseLocation& location, std::unique_ptr<v21::CertDbV2>& database,
                       Probing probing = Probing::Lenient) const;

private:
    vyr::TracerHolder tracer_;
};

/// Opens the root database with its index.
class RootCertDbProvider
{
public:
    explicit RootCertDbProvider(vyr::TracerHolder tracer) noexcept : tracer_(std::move(tracer)) {}

    vyr::result_t Open(const DatabaseLocation& location, std::unique_ptr<RootCertDb>& database) const;

private:
    vyr::TracerHolder tracer_;
};

} // namespace crypto::cdb2::internal
