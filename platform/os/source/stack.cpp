#include <os/stack.h>

#include <algorithm>
#include <execinfo.h>

namespace os {

size_t CaptureStack(size_t skip, void** frames, size_t capacity) noexcept
{
    // More than the 62 frames that an exception keeps and those that it skips.
    constexpr int kMaxDepth = 128;
    void* all[kMaxDepth];
    const auto depth = static_cast<size_t>(backtrace(all, kMaxDepth));

    const size_t first = std::min(skip + 1, depth);
    const size_t count = std::min(depth - first, capacity);
    std::copy_n(all + first, count, frames);
    return count;
}

} // namespace os
