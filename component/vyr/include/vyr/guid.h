// Random identifiers, for names that must not collide.
#pragma once

#include <vyr/result.h>
#include <vyr/string.h>

#include <array>

namespace vyr {

using Guid = std::array<std::uint8_t, 16>;

/// A version 4 identifier (RFC 4122 §4.4). A failure leaves `guid` alone.
result_t GenerateGuid(Guid& guid) noexcept;

/// The bytes in order, as upper-case digits in groups of 8-4-4-4-12.
u16string_t GuidToString(const Guid& guid);

} // namespace vyr
