/*
 * Opens certificate databases from a file path or a storage item and puts an index on top.
 * OpenIndexed first gets a container from DatabaseProvider, then moves it into the indexed
 * database. The container is a file, a mapping or a memory buffer, depending on whether a storage
 * is given and whether that storage can map files. Output pointers are assigned only after every
 * step has succeeded, so a failure leaves the caller's pointer as it was.
 */
#include "database_provider.h"

#include "file_database.h"
#include "storage_databases.h"

#include <vyr/framework.h>

#include <limits>

namespace crypto::cdb2::internal {
namespace {

/// A database is read through one view of its mapping, so it can be no larger than a view.
constexpr std::uint64_t kMaxItemSize = std::numeric_limits<storage::mapping_view_size_t>::max();

// Back-ends built here report a bad container by throwing from their constructor. The
// function-level handler turns a vyr::Exception into a result code; exceptions of other types pass
// through.
template <class Backend, class... Args>
vyr::result_t MakeBackend(vyr::ITracer* tracer, const char* kind, vyr::u16string_view name, DatabasePtr& database,
                          Args&&... args)
try
{
    auto backend = std::make_shared<Backend>(tracer, std::forward<Args>(args)...);
    backend->SetName(name);
    database = std::move(backend);
    return vyr::sOK;
}
catch (const vyr::Exception&)
{
    VYR_RETURN(tracer, vyr::ManageException(tracer),
               "Exception managed! Can't parse " << kind << " database: " << name);
}

// The options go between the index directory and the data check, which lets one template serve
// both databases: CertDbV2 passes its probing there and RootCertDb passes nothing.
template <class Database, class... Options>
vyr::result_t OpenIndexed(vyr::ITracer* tracer, const char* kind, const DatabaseLocation& location,
                          std::unique_ptr<Database>& database, Options... options)
{
    const DatabaseProvider provider(tracer);
    DatabasePtr container;
    VYR_RETURN_IF_FAILED(tracer,
                         location.storage ? provider.Open(*location.storage, location.path, Database::kClass, container)
                                          : provider.Open(location.path, Database::kClass, container),
                         "Can't open " << kind << ": " << location.path);

    // Opened through a local pointer, so a failure destroys the half-opened database together with
    // the container moved into it.
    auto opened = std::make_unique<Database>(tracer);
    VYR_RETURN_IF_FAILED(tracer,
                         opened->Open(std::move(container), location.indexDirectory, options..., location.dataCheck),
                         "Can't construct " << kind << ": " << location.path);
    database = std::move(opened);
    return vyr::sOK;
}

} // namespace

// What is known of a storage item once it has been opened. Mapping needs the name and size,
// reading into memory also the stream.
struct DatabaseProvider::Item
{
    vyr::u16string_view name;
    vyr::intrusive_ptr<vyr::IIO> stream;
    std::uint64_t size = 0;
};

vyr::result_t DatabaseProvider::Open(vyr::u16string_view path, DatabaseClass expectedClass, DatabasePtr& database) const
{
    VYR_TRACE_INFO(tracer_, "Will use file database");
    auto file = std::make_shared<FileDatabase>(tracer_);
    VYR_RETURN_IF_FAILED(tracer_, file->Open(path, expectedClass), "Can't open database: " << path);
    database = std::move(file);
    return vyr::sOK;
}

vyr::result_t DatabaseProvider::Open(storage::IDataStorage& storage, const vyr::u16string_t& name,
                                     DatabaseClass expectedClass, DatabasePtr& database) const
{
    vyr::intrusive_ptr<storage::IFileMappingFactory> factory;
    // Failure is no error here: it leaves the factory null, and the item is then read into memory.
    const vyr::result_t queried = vyr::QueryInterface(&storage, factory.put());
    VYR_TRACE_INFO(tracer_, "result=" << vyr::FormatResult(queried)
                                      << ", message=Query interface IFileMappingFactory from storage");
    VYR_TRACE_INFO(tracer_, (factory ? "Will use filemapping database" : "Will use inmemory database"));

    Item item;
    item.name = name;
    // The item is opened even when it will be mapped, because its size comes from the stream.
    VYR_RETURN_IF_FAILED(tracer_, storage.OpenItem(name, storage::kOpenItemForReading, item.stream.put()),
                         "Can't open database in storage: " << name);
    VYR_RETURN_IF_FAILED(tracer_, item.stream->GetSize(&item.size), "Can't get IIO size: " << name);
    return factory ? OpenMapped(*factory, std::move(item), expectedClass, database)
                   : OpenInMemory(item, expectedClass, database);
}

vyr::result_t DatabaseProvider::Create(vyr::u16string_view path, DatabaseClass dbClass, std::uint64_t dbVersion,
                                       std::shared_ptr<IWritableDatabase>& database) const
{
    VYR_TRACE_INFO(tracer_, "Will use file database");
    auto file = std::make_shared<FileDatabase>(tracer_);
    VYR_RETURN_IF_FAILED(tracer_, file->Create(path, dbClass, dbVersion), "Can't create database: " << path);
    database = std::move(file);
    return vyr::sOK;
}

vyr::result_t DatabaseProvider::OpenMapped(storage::IFileMappingFactory& factory, Item item,
                                           DatabaseClass expectedClass, DatabasePtr& database) const
{
    // The stream has served its purpose once the size is known, and the mapping is created by
    // name. Taking the item by value allows it to be released here.
    item.stream.reset();
    vyr::intrusive_ptr<storage::IFileMapping> mapping;
    VYR_RETURN_IF_FAILED(tracer_,
                         factory.CreateFileMapping(item.name, storage::MappingAccess::Read, item.size, mapping.put()),
                         "Can't map database file: " << item.name);
    // Has to precede the cast below, which would otherwise cut off the upper part of a larger
    // size.
    if (item.size > kMaxItemSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize,
                   "Can't cast mapping_size_t(" << item.size << ") to mapping_view_size_t(max=" << kMaxItemSize << ")");

    return MakeBackend<FileMappingDatabase>(tracer_, "filemapping", item.name, database, mapping.get(),
                                            static_cast<storage::mapping_view_size_t>(item.size), expectedClass);
}

vyr::result_t DatabaseProvider::OpenInMemory(const Item& item, DatabaseClass expectedClass, DatabasePtr& database) const
{
    // Checked before the buffer is allocated, so an oversized item costs no memory.
    if (item.size > kMaxItemSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "Can't read database from IIO: " << item.name);

    vyr::Bytes buffer(item.size);
    std::uint32_t count = 0;
    const vyr::result_t read = item.stream->Read(buffer.data(), static_cast<std::uint32_t>(item.size), &count);
    // A short read is a failure even when the stream reports success: 600 bytes of an item of 1000
    // give errUnspecified, since there is no failure code to pass on.
    if (vyr::FAILED(read) || count != item.size)
        VYR_RETURN(tracer_, vyr::FAILED(read) ? read : vyr::errUnspecified,
                   "Can't read database from IIO: " << item.name);

    // The buffer is moved along, which avoids a second copy of the whole database.
    return MakeBackend<InMemoryDatabase>(tracer_, "inmemory", item.name, database, std::move(buffer), expectedClass);
}

vyr::result_t CertDbV2Provider::Open(const DatabaseLocation& location, std::unique_ptr<v21::CertDbV2>& database,
                                     Probing probing) const
{
    return OpenIndexed(tracer_, "CertDbV2", location, database, probing);
}

vyr::result_t RootCertDbProvider::Open(const DatabaseLocation& location, std::unique_ptr<RootCertDb>& database) const
{
    return OpenIndexed(tracer_, "RootCertDb", location, database);
}

} // namespace crypto::cdb2::internal
