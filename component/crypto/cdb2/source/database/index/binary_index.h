// The index that lists all records in the order of their keys, and so finds every record of a key.
#pragma once

#include "index.h"

namespace crypto::cdb2::internal {

std::unique_ptr<IIndexBuilder> CreateBinaryIndexBuilder(const IndexSource& source);
/// Its lookups throw when a damaged entry leads to no record.
std::unique_ptr<IIndex> OpenBinaryIndex(const IndexSource& source);

} // namespace crypto::cdb2::internal
