// A database together with the index through which it is searched.
#pragma once

#include "index/index.h"

namespace crypto::cdb2::internal {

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
    /// Uses a matching index file without reading the data. Otherwise validates the data and builds an index.
    vyr::result_t Open(DatabasePtr database, vyr::u16string_view indexDirectory);
    const IIndex& GetIndex() const noexcept { return *index_; }

    vyr::TracerHolder tracer_;

private:
    // The kind of index is the derived class's choice.
    virtual std::unique_ptr<IIndex> OpenIndex(const IndexSource& source) = 0;
    virtual std::unique_ptr<IIndexBuilder> CreateIndexBuilder(const IndexSource& source) = 0;

    std::unique_ptr<IIndex> PrepareIndex(const IndexSource& source);

    DatabasePtr database_;
    std::unique_ptr<IIndex> index_;
    vyr::u16string_t indexPath_;
    bool retired_ = false;
};

} // namespace crypto::cdb2::internal
