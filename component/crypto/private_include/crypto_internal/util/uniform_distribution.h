// Unbiased random integers and shuffles over an engine: a callable with static min() and max().
#pragma once

#include <vyr/exception.h>

#include <bit>
#include <cstdint>
#include <utility>

namespace crypto::util {

/// Only bounds the work on a broken engine: a sound one is rejected less than every second time.
inline constexpr uint32_t kMaxDrawAttempts = 65535;

/// An output of the engine, counted from its smallest, that is not above `mask`.
template <class Engine>
uint8_t GenerateBoundedValue(Engine& engine, uint8_t mask)
{
    for (uint32_t attempt = 0; attempt < kMaxDrawAttempts; ++attempt)
    {
        if (const auto value = static_cast<uint8_t>(engine() - Engine::min()); value <= mask)
            return value;
    }
    VYR_THROW(vyr::RuntimeError, "Maximum unsuccessful random number generation attempts is exceeded!");
}

struct RandomBits
{
    uint32_t top = 0; ///< The largest value that could have been drawn.
    uint32_t value = 0;
};

/// At least `bits` random bits, 1 to 32, from whole outputs; the first output is the most significant.
template <class Engine>
RandomBits GenerateRandomBits(Engine& engine, uint8_t bits)
{
    constexpr auto kOutputs = static_cast<uint32_t>(Engine::max() - Engine::min()) + 1;
    constexpr auto kBitsPerOutput = static_cast<uint32_t>(std::bit_width(kOutputs)) - 1;
    constexpr uint8_t kMask = (1U << kBitsPerOutput) - 1;

    RandomBits drawn;
    for (uint32_t taken = 0; taken < bits; taken += kBitsPerOutput)
    {
        drawn.top = drawn.top << kBitsPerOutput | kMask;
        drawn.value = drawn.value << kBitsPerOutput | GenerateBoundedValue(engine, kMask);
    }
    return drawn;
}

/// Uniform in [0, max].
template <class Engine>
uint32_t GenerateUniformUpTo(Engine& engine, uint32_t max)
{
    if (max == 0)
        VYR_THROW(vyr::InvalidArgumentException, "Invalid maximum value parameter (zero)!");

    const uint64_t range = uint64_t{max} + 1;
    for (uint32_t attempt = 0; attempt < kMaxDrawAttempts; ++attempt)
    {
        // A value from an incomplete last block of `range` values would favour the small results.
        const RandomBits drawn = GenerateRandomBits(engine, static_cast<uint8_t>(std::bit_width(max)));
        if (drawn.value / range < (uint64_t{drawn.top} + 1) / range)
            return static_cast<uint32_t>(drawn.value % range);
    }
    VYR_THROW(vyr::RuntimeError, "Maximum unsuccessful attempts of random number generation is exceeded!");
}

/// Uniform in [begin, end], both included.
class UniformDistribution
{
public:
    UniformDistribution(uint32_t begin, uint32_t end) : begin_(begin), end_(end)
    {
        if (begin >= end)
            VYR_THROW(vyr::InvalidArgumentException, "Interval begin exceeds or equals to interval end!");
    }

    template <class Engine>
    uint32_t operator()(Engine& engine) const
    {
        return begin_ + GenerateUniformUpTo(engine, end_ - begin_);
    }

private:
    uint32_t begin_;
    uint32_t end_;
};

/// The Fisher-Yates shuffle.
template <class Iterator, class Engine>
void Shuffle(Iterator first, Iterator last, Engine& engine)
{
    for (auto count = static_cast<uint32_t>(last - first); count > 1; --count)
        std::swap(first[count - 1], first[GenerateUniformUpTo(engine, count - 1)]);
}

} // namespace crypto::util
