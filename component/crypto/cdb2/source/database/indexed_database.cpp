/*
 * Joins a database with its index file, reusing one that fits and otherwise building it from
 * validated data. Open sets the members only after PrepareIndex has succeeded, and the derived
 * class picks the kind of index through OpenIndex and CreateIndexBuilder.
 */
#include "indexed_database.h"

#include "index/index_directory.h"

#include <vyr/manage_exception.h>
#include <vyr/native_file.h>
#include <vyr/path.h>

namespace crypto::cdb2::internal {

IndexedDatabase::~IndexedDatabase()
{
    if (!retired_ || !index_)
        return;
    try
    {
        // The order matters: cancelling keeps the destruction of a new index from installing it,
        // and the index is released before its file is removed.
        index_->CancelCommitOnClose();
        index_.reset();
        vyr::RemoveFile(indexPath_);
    }
    catch (...)
    {
        vyr::ManageException(tracer_);
    }
}

vyr::result_t IndexedDatabase::Open(DatabasePtr database, vyr::u16string_view indexDirectory, DataCheck check)
try
{
    IndexSource source{MakeIndexPath(indexDirectory, *database), database, tracer_};
    index_ = PrepareIndex(source, check);
    database_ = std::move(database);
    indexPath_ = std::move(source.path);
    return vyr::sOK;
}
catch (...)
{
    return vyr::ManageException(tracer_);
}

std::unique_ptr<IIndex> IndexedDatabase::PrepareIndex(const IndexSource& source, DataCheck check)
{
    std::unique_ptr<IIndex> index = TryOpenIndex(source);
    // Validation precedes the return of an opened index, so under DataCheck::Always damaged data
    // is refused even if its index fits.
    if (!index || check == DataCheck::Always)
        VYR_CHECK_RESULT(source.database->ValidateDataIntegrity());
    if (index)
        return index;

    const std::unique_ptr<IIndexBuilder> builder = CreateIndexBuilder(source);
    VYR_CHECK_RESULT(builder->Build());
    return builder->AcquireIndex();
}

// A file that does not open or has another parent checksum counts as no index, which makes
// PrepareIndex build one.
std::unique_ptr<IIndex> IndexedDatabase::TryOpenIndex(const IndexSource& source)
try
{
    return OpenIndex(source);
}
catch (...)
{
    const vyr::string_t label = vyr::Format(vyr::filesystem::FileName(__FILE__), "(", __LINE__, "): ");
    const vyr::result_t failure = vyr::ManageException(tracer_, label.c_str());
    VYR_TRACE_ERROR(tracer_, "result=" << vyr::FormatResult(failure)
                                       << ", message=Exception managed! Failed to open existing index.");
    return nullptr;
}

} // namespace crypto::cdb2::internal
