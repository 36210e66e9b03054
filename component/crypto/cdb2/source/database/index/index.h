// Lookup by key in a database, through a file of record positions that is built beside it.
#pragma once

#include "database/database.h"
#include <crypto/cdb2/results.h>

#include <vyr/string.h>

namespace crypto::cdb2::internal {

/// Values are views into the database. Lookups change nothing and may run on several threads at once.
///
/// The content of an index file is not checked: every lookup compares the record's own key before it answers.
struct IIndex
{
    /// errKeyNotFound when no record has exactly this key.
    virtual vyr::result_t Get(vyr::ByteRange key, vyr::ByteRange& value) const = 0;
    /// Appends the value of each record with this key, of which there may be none.
    virtual vyr::result_t GetAll(vyr::ByteRange /*key*/, vyr::vector_t<vyr::ByteRange>& /*values*/) const
    {
        return errNotSupportedByIndex;
    }
    /// An index that was just built is installed when it is destroyed, unless this is called.
    virtual vyr::result_t CancelCommitOnClose() = 0;
    virtual ~IIndex() = default;
};

struct IIndexBuilder
{
    virtual vyr::result_t Build() = 0;
    /// A reader that takes over what has been built. It can be had once.
    virtual std::unique_ptr<IIndex> AcquireIndex() = 0;
    virtual ~IIndexBuilder() = default;
};

/// What every reader and builder is made from. Making one throws when its file cannot be used.
struct IndexSource
{
    vyr::u16string_t path;
    DatabasePtr database;
    vyr::TracerHolder tracer;
};

} // namespace crypto::cdb2::internal
