// Runs a walk over input on a stack far smaller than a host thread's, so that a walk whose depth the input sets shows.
#pragma once

#include <cstddef>
#include <functional>

namespace test {

/// A quarter of the 1 MiB that hosts give their threads.
inline constexpr std::size_t kSmallStackSize = 256 << 10;

/// Runs `routine` to its end on a thread of its own with a stack of `stackSize` bytes. Sanitizers, whose frames are
/// larger, get four times as much.
void RunOnSmallStack(const std::function<void()>& routine, std::size_t stackSize = kSmallStackSize);

} // namespace test
