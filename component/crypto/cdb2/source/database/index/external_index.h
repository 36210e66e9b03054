// What all kinds of index share: a container whose data is a table of 32-bit record positions.
#pragma once

#include "database/db_object.h"
#include "index.h"

#include <stdexcept>

namespace crypto::cdb2::internal {

/// The container of an index file.
using IndexContext = std::unique_ptr<DBObject>;

/// The index was built from another database.
class ParentChecksumMismatchException : public std::runtime_error
{
public:
    ParentChecksumMismatchException() : runtime_error("parent checksum mismatch") {}
};

class ExternalIndexBase : public IIndex
{
public:
    /// Adopts a builder's `context`, or opens the file when there is none.
    ExternalIndexBase(const IndexSource& source, DataType dataType, IndexContext context);

    vyr::result_t CancelCommitOnClose() override { return context_->CancelCommitOnClose(); }

protected:
    std::size_t EntryCount() const noexcept { return entries_.size() / sizeof(RecordPosition); }
    RecordPosition Entry(std::size_t index) const
    {
        return vyr::LoadLe<RecordPosition>(entries_, index * sizeof(RecordPosition));
    }

    /// errKeyNotFound when the record at `position` has another key.
    vyr::result_t ReadValue(RecordPosition position, vyr::ByteRange key, vyr::ByteRange& value) const;

    vyr::TracerHolder tracer_;
    DatabasePtr database_;

private:
    IndexContext context_;
    vyr::ByteRange entries_;
};

class ExternalIndexBuilderBase : public IIndexBuilder
{
public:
    /// Creates the temporary file, which goes away with a builder whose index nobody completed.
    ExternalIndexBuilderBase(IndexSource source, DataType dataType);

    vyr::result_t Build() override;

protected:
    virtual vyr::result_t AddItem(RecordPosition position, vyr::ByteRange key) = 0;
    /// Called after the last item.
    virtual vyr::result_t Finalize() { return vyr::sOK; }

    IndexSource source_;
    /// Filled by the kind of index; becomes the file's data.
    vyr::vector_t<RecordPosition> entries_;
    IndexContext context_;

private:
    vyr::result_t AddAllRecords();
};

} // namespace crypto::cdb2::internal
