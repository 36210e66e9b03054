// The system functions that the framework reaches through a table, filled once when the module is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::detail {

// The tables hold the entries that something reads; the platform layer serves each of them.

struct NtdllFunctions
{
    /// The error number of a failure status.
    std::uint32_t (*RtlNtStatusToDosError)(std::int32_t status) noexcept;
    std::size_t (*RtlCaptureStackBackTrace)(std::size_t skip, void** frames, std::size_t capacity) noexcept;
};

struct Kernel32Functions
{
    /// Milliseconds on a clock that is never set.
    std::uint64_t (*GetTickCount64)() noexcept;
};

const NtdllFunctions& GetNtdllFunctions() noexcept;
const Kernel32Functions& GetKernel32Functions() noexcept;

} // namespace vyr::detail
