#include "evaluation/complexity_evaluator.h"

#include <vyr/exception.h>

#include <cmath>
#include <stdexcept>

namespace crypto::pwdlib::impl {

namespace {

/// One number for each length from 0 on.
using ByLength = vyr::vector_t<double>;

ByLength FactorialsUpTo(uint32_t last)
{
    ByLength factorials{1.0};
    for (uint32_t n = 1; n <= last; ++n)
    {
        factorials.push_back(factorials.back() * n);
        if (std::isinf(factorials.back()))
            throw std::overflow_error("Overflow of double (infinity) during factorial calculation!");
    }
    return factorials;
}

/// From the number of passwords over the earlier groups to the number over `group` as well: choose the places of
/// its symbols, fill them, and fill the rest as before.
ByLength AddGroup(const ByLength& earlier, const Utf32Group& group, const ByLength& factorials)
{
    ByLength passwords(earlier.size());
    for (uint32_t length = 0; length < passwords.size(); ++length)
    {
        for (uint32_t count = group.min; count <= std::min(group.max, length); ++count)
        {
            // The power may be infinite, which must not count where the rest cannot be filled at all.
            if (earlier[length - count] == 0.0)
                continue;
            const double places = factorials[length] / factorials[count] / factorials[length - count];
            passwords[length] += places * std::pow(group.symbols.size(), count) * earlier[length - count];
        }
    }
    return passwords;
}

} // namespace

double EstimateComplexity(uint32_t length, const Utf32Groups& groups)
{
    const ByLength factorials = FactorialsUpTo(length);
    ByLength passwords(factorials.size());
    passwords.front() = 1.0;
    for (const Utf32Group& group : groups)
        passwords = AddGroup(passwords, group, factorials);

    VYR_CHECK(!std::isinf(passwords.back()));
    return std::log2(passwords.back());
}

} // namespace crypto::pwdlib::impl
