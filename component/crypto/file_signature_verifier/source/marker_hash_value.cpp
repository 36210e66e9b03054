/*
 * Builds the marker value for either outcome and recognises one by comparing it with both built
 * values.
 */
#include "marker_hash_value.h"

namespace filesystem_services::detail {

crypto::HashValue MakeMarkerHashValue(bool verified)
{
    return {0, {static_cast<std::uint8_t>(verified), 0}};
}

bool IsMarkerHashValue(const crypto::HashValue& value)
{
    return value == MakeMarkerHashValue(true) || value == MakeMarkerHashValue(false);
}

} // namespace filesystem_services::detail
