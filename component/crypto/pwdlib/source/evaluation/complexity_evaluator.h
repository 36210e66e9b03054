// Counting the passwords that a policy allows.
#pragma once

#include "common/password_complexity_utils.h"

namespace crypto::pwdlib::impl {

/// The base-2 logarithm of the number of passwords of exactly `length` symbols within the groups' limits. Throws
/// std::overflow_error when a double cannot hold `length`!, and CheckFailedException when it cannot hold the number.
double EstimateComplexity(uint32_t length, const Utf32Groups& groups);

} // namespace crypto::pwdlib::impl
