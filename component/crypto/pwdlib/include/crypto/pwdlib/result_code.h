// The password library's own result codes.
#pragma once

#include <vyr/result.h>

namespace crypto::pwdlib {

enum ResultCode : vyr::result_t
{
    /// A password or a group is not valid UTF-8.
    errInvalidSymbol = vyr::MakeResult(0xA3370001),

    errNoGroups = vyr::MakeResult(0xA3370010),
    errZeroMinLength = vyr::MakeResult(0xA3370011),
    errMinLengthAboveMaxLength = vyr::MakeResult(0xA3370012),
    /// The groups' minimum counts add up to more than the minimum length.
    errMinCountsAboveMinLength = vyr::MakeResult(0xA3370013),
    /// Every group is bounded, and their maximum counts add up to less than the maximum length.
    errMaxCountsBelowMaxLength = vyr::MakeResult(0xA3370014),

    errMinCountAboveMaxCount = vyr::MakeResult(0xA3370020),
    errZeroMaxCount = vyr::MakeResult(0xA3370021),
    errEmptyGroup = vyr::MakeResult(0xA3370022),
    errDuplicateSymbol = vyr::MakeResult(0xA3370023),
    errSymbolInEarlierGroup = vyr::MakeResult(0xA3370024),
    errTooManySymbols = vyr::MakeResult(0xA3370025),
    /// All groups together hold fewer than two symbols.
    errAlphabetTooSmall = vyr::MakeResult(0xA3370026),
    errTooManyGroups = vyr::MakeResult(0xA3370027),

    /// A required length is above kMaxPasswordLength.
    errLengthLimitExceeded = vyr::MakeResult(0xA3371001),
    /// The evaluated password is longer than kMaxPasswordLength.
    errPasswordTooLong = vyr::MakeResult(0xA3372001),
    /// The number of groups times the minimum length is above kMaxPasswordLength.
    errComplexityLimitExceeded = vyr::MakeResult(0xA3372002),
};

} // namespace crypto::pwdlib
