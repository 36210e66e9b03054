// Checking a password policy and turning its groups into sets of code points.
#pragma once

#include "common/utf32.h"

#include <crypto/pwdlib/password_requirements.h>
#include <vyr/format.h>
#include <vyr/tracer.h>

namespace crypto::pwdlib::impl {

struct Utf32Group
{
    uint32_t min = 0;
    uint32_t max = 0;
    CodePoints symbols; ///< Distinct and ascending.
    uint32_t used = 0;  ///< How many symbols of the password being generated are from this group.
};

using Utf32Groups = vyr::vector_t<Utf32Group>;

/// Appends the groups to `out`, which the caller discards on failure. Success promises that a password of every
/// length between the minimum and the maximum exists.
vyr::result_t ValidateAndPrepareUtf32Groups(const vyr::TracerHolder& tracer, const PasswordRequirements& request,
                                            Utf32Groups& out);

/// Refuses a group whose minimum or bounded maximum no password could reach.
vyr::result_t CheckGroupCountLimits(const vyr::TracerHolder& tracer, const PasswordRequirements& request);

/// Prints as " Max=400, Actual=401".
struct ExceededLimit
{
    uint64_t max;
    uint64_t actual;
};

inline ExceededLimit AboveMaxLength(uint64_t actual)
{
    return {kMaxPasswordLength, actual};
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const ExceededLimit& limit);

} // namespace crypto::pwdlib::impl
