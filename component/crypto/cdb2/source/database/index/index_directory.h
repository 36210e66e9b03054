// The names of index files, and the removal of those that have gone stale.
#pragma once

#include "database/database.h"

#include <vyr/string.h>

namespace crypto::cdb2::internal {

/// "certdb_v2.dat" gives DIRECTORY/certdb_v2.DIGITS.idx. The digits come from the header's checksum, so a database
/// with other content has another index file.
vyr::u16string_t MakeIndexPath(vyr::u16string_view directory, const IDatabase& database);

/// Removes the other indexes of the same database, and their temporary files, from the directory of `indexPath` and
/// all below it. errInvalidArgument, with nothing removed, when that is not the name of an index file.
vyr::result_t CleanupIndexDirectory(vyr::ITracer* tracer, vyr::u16string_view indexPath);

} // namespace crypto::cdb2::internal
