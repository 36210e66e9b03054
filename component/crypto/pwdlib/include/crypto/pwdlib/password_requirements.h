// A password policy. Lengths and counts are in symbols, that is in Unicode code points.
#pragma once

#include <vyr/string.h>
#include <vyr/vector.h>

namespace crypto::pwdlib {

/// Bounds the work of an evaluation, which grows with the cube of the length.
inline constexpr uint16_t kMaxPasswordLength = 400;
// These two bound what the requirements have decoded and sorted before an evaluation. The evaluation's own work is
// bounded by the number of groups times the shortest length, which may not pass kMaxPasswordLength.
inline constexpr uint32_t kMaxGroups = 65535;
inline constexpr uint32_t kMaxGroupSymbols = 65535;
inline constexpr uint32_t kUnboundedCount = UINT32_MAX;

struct SymbolGroup
{
    uint32_t minCount = 0;
    uint32_t maxCount = kUnboundedCount;
    vyr::string_t symbols; ///< UTF-8. A symbol may occur once in all the groups.
};

struct PasswordRequirements
{
    uint32_t minLength = 0;
    uint32_t maxLength = 0;
    vyr::vector_t<SymbolGroup> groups;
};

} // namespace crypto::pwdlib
