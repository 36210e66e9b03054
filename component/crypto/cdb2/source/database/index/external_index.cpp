/*
 * Does the work on index files that does not depend on how the table is arranged. The reader base
 * adopts or opens a container, views its data as record positions and refuses it when its parent
 * checksum is not that of the database. The builder base creates the container, feeds the records
 * to AddItem, lets Finalize complete the table, and then appends the entries, sets the parent
 * checksum and commits, in that order.
 */
#include "external_index.h"

#include <vyr/text/encoding.h>
#include <vyr/trace.h>

#include <bit>

namespace crypto::cdb2::internal {
namespace {

const IDatabase& RequireDatabase(const IndexSource& source)
{
    if (!source.database)
        throw std::runtime_error("Invalid database pointer");
    return *source.database;
}

[[noreturn]] void ThrowFileError(const char* message, const IndexSource& source)
{
    vyr::string_t path;
    if (vyr::FAILED(vyr::text::ConvertUtf16ToUtf8(source.path, path)))
        VYR_TRACE_ERROR(source.tracer, "Can't convert UTF16 name to UTF8");
    throw std::runtime_error(vyr::Format(message, "[", path, "]").c_str());
}

IndexContext PrepareIndexContext(const IndexSource& source, DataType dataType, IndexContext context)
{
    const IDatabase& database = RequireDatabase(source);
    if (context)
    {
        VYR_TRACE_INFO(source.tracer, "Acquired index context: do not open");
        return context;
    }

    context = std::make_unique<DBObject>(source.tracer);
    if (vyr::FAILED(context->Open(source.path, dataType, database.GetClass())))
        ThrowFileError("Could not open index file + ", source);
    return context;
}

} // namespace

// `entries_` views the image of `context_`, so it has to be declared after it. PrepareIndexContext
// throws on a null database before the body dereferences the pointer.
ExternalIndexBase::ExternalIndexBase(const IndexSource& source, DataType dataType, IndexContext context)
    : tracer_(source.tracer), database_(source.database),
      context_(PrepareIndexContext(source, dataType, std::move(context))), entries_(context_->GetImage().Data())
{
    // Ten bytes, for example, would be two positions of four bytes and a remainder of two.
    if (entries_.size() % sizeof(RecordPosition) != 0)
        throw std::runtime_error("Invalid IndexContext");

    if (const Checksum& parent = context_->GetHeader().parentChecksum; parent != database_->GetDataChecksum())
    {
        VYR_TRACE_ERROR(tracer_, "Index check sum: " << vyr::text::blob(parent) << ", Database: "
                                                     << vyr::text::blob(database_->GetDataChecksum()));
        throw ParentChecksumMismatchException();
    }
}

vyr::result_t ExternalIndexBase::ReadValue(RecordPosition position, vyr::ByteRange key, vyr::ByteRange& value) const
{
    // Reading into a local record leaves `value` untouched unless the key matches.
    DBRecord record;
    VYR_PASS_IF_FAILED(database_->ReadRecord(position, record.key, record.value));
    if (record.key != key)
        return errKeyNotFound;
    value = record.value;
    return vyr::sOK;
}

ExternalIndexBuilderBase::ExternalIndexBuilderBase(IndexSource source, DataType dataType)
    : source_(std::move(source)), context_(std::make_unique<DBObject>(source_.tracer))
{
    const IDatabase& database = RequireDatabase(source_);
    if (vyr::FAILED(context_->Create(source_.path, dataType, database.GetClass(), database.GetVersion())))
        ThrowFileError("Could not create index file ", source_);
    // Derived builders size their tables from this count, so it must be set before their
    // constructors go on.
    context_->SetRecordCount(database.GetRecordCount());
}

vyr::result_t ExternalIndexBuilderBase::Build()
{
    // The context is gone once AcquireIndex has moved it into a reader.
    if (!context_)
        return vyr::errInvalidState;
    VYR_PASS_IF_FAILED(AddAllRecords());
    VYR_PASS_IF_FAILED(Finalize());

    static_assert(std::endian::native == std::endian::little, "the entries are stored as they lie in memory");
    if (!entries_.empty())
        VYR_PASS_IF_FAILED(context_->Append(vyr::AsBytes(entries_.data(), entries_.size() * sizeof(RecordPosition))));
    context_->SetParentChecksum(source_.database->GetDataChecksum());
    return context_->Commit();
}

vyr::result_t ExternalIndexBuilderBase::AddAllRecords()
{
    RecordPosition next = 0;
    VYR_PASS_IF_FAILED(source_.database->GetFirstRecordPosition(next));
    while (true)
    {
        // ReadRecordKey moves `next` past the record it reads, so the position to store is saved
        // first.
        const RecordPosition position = next;
        vyr::ByteRange key;
        // errNoRecord is the regular end of the walk; another failure stops the build before
        // anything is appended.
        if (const vyr::result_t read = source_.database->ReadRecordKey(next, key); vyr::FAILED(read))
            return read == errNoRecord ? vyr::sOK : read;
        VYR_PASS_IF_FAILED(AddItem(position, key));
    }
}

} // namespace crypto::cdb2::internal
