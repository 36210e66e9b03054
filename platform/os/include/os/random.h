// Unpredictable bytes from the kernel.
#pragma once

#include <os/error.h>

#include <span>

namespace os {

Error FillRandom(std::span<uint8_t> bytes) noexcept;

} // namespace os
