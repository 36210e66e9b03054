// The values by which a format that compares its content itself records the outcome in the Formal hash slot.
#pragma once

#include <crypto/hash_value.h>

namespace filesystem_services::detail {

/// The id 0 with {01 00} for content that matched, with {00 00} for content that did not.
crypto::HashValue MakeMarkerHashValue(bool verified);
bool IsMarkerHashValue(const crypto::HashValue& value);

} // namespace filesystem_services::detail
