// The return addresses of the calling thread.
#pragma once

#include <cstddef>

namespace os {

/// Stores at most `capacity` addresses, innermost first, leaving out `skip` frames above this call; returns how many.
size_t CaptureStack(size_t skip, void** frames, size_t capacity) noexcept;

} // namespace os
