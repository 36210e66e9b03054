// Turns the answers of readers and handlers into results, and passes failures on.
#pragma once

#include <crypto/asn1/der/asnd/structures.h>

namespace crypto::asn1::der {
constexpr AsndResult WellFormed(bool read)
{
    return read ? AsndResult::Ok : AsndResult::Malformed;
}

constexpr AsndResult Accepted(bool goOn)
{
    return goOn ? AsndResult::Ok : AsndResult::Stopped;
}

constexpr bool IsOk(AsndResult result)
{
    return result == AsndResult::Ok;
}
} // namespace crypto::asn1::der

#define ASND_TRY(...)                                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::crypto::asn1::der::AsndResult asndResult = (__VA_ARGS__); !IsOk(asndResult))                       \
            return asndResult;                                                                                         \
    } while (false)

/// Returns Malformed unless the condition holds.
#define ASND_REQUIRE(...) ASND_TRY(WellFormed(__VA_ARGS__))
