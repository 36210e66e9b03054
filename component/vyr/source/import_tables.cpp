#include <vyr/import_tables.h>

#include <os/clock.h>
#include <os/error.h>
#include <os/stack.h>

namespace vyr::detail {
namespace {

/// No call on this platform reports a status, so none has a more exact number.
std::uint32_t StatusToErrorNumber(std::int32_t) noexcept
{
    return static_cast<std::uint32_t>(os::Error::GeneralFailure);
}

constexpr NtdllFunctions kNtdllFunctions = {.RtlNtStatusToDosError = StatusToErrorNumber,
                                            .RtlCaptureStackBackTrace = os::CaptureStack};
constexpr Kernel32Functions kKernel32Functions = {.GetTickCount64 = os::MonotonicMilliseconds};

} // namespace

const NtdllFunctions& GetNtdllFunctions() noexcept
{
    return kNtdllFunctions;
}

const Kernel32Functions& GetKernel32Functions() noexcept
{
    return kKernel32Functions;
}

} // namespace vyr::detail
