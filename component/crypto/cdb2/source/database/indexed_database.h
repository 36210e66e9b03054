// A database together with the index through which it is searched.
#pragma once

#include "index/index.h"

namespace crypto::cdb2::internal {

/// When the data of a database is read whole against its checksum.
enum class DataCheck
{
    /// Only when no index matches its header: an index is built from data that has passed the check.
    WhenIndexing,
    /// Also when one does. A file that merely has the header of an indexed one, as a damaged delivery may, is not the
    /// one whose data was checked.
    Always,
};

/// Opened once. From then on any number of threads may search it.
class IndexedDatabase
{
public:
    explicit IndexedDatabase(vyr::TracerHolder tracer) noexcept : tracer_(std::move(tracer)) {}
    /// Installs a newly built index; removes the index of a retired database.
    virtual ~IndexedDatabase();

    std::uint64_t GetVersion() const { return database_->GetVersion(); }
    /// Marks the database as replaced. It goes on answering.
    void Retire() noexcept { retired_ = true; }

protected:
    /// Uses a matching index file, reading the data only if `check` says so. Otherwise validates the data and builds an
    /// index.
    vyr::result_t Open(DatabasePtr database, vyr::u16string_view indexDirectory, DataCheck check);
    const IIndex& GetIndex() const noexcept { return *index_; }

    vyr::TracerHolder tracer_;

private:
    // The kind of index is the derived class's choice.
    virtual std::unique_ptr<IIndex> OpenIndex(const IndexSource& source) = 0;
    virtual std::unique_ptr<IIndexBuilder> CreateIndexBuilder(const IndexSource& source) = 0;

    std::unique_ptr<IIndex> PrepareIndex(const IndexSource& source, DataCheck check);
    /// Null when there is no index that fits.
    std::unique_ptr<IIndex> TryOpenIndex(const IndexSource& source);

    DatabasePtr database_;
    std::unique_ptr<IIndex> index_;
    vyr::u16string_t indexPath_;
    bool retired_ = false;
};

} // namespace crypto::cdb2::internal
