// The system functions that the framework reaches through a table, filled once when the module is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::detail {

/// An entry that nothing reads on this platform. It stays null.
using UnservedFunction = void (*)();

struct NtdllFunctions
{
    UnservedFunction NtSuspendProcess = nullptr;
    UnservedFunction NtResumeProcess = nullptr;
    UnservedFunction NtQueryInformationProcess = nullptr;
    UnservedFunction NtSetInformationProcess = nullptr;
    UnservedFunction NtQueryInformationThread = nullptr;
    UnservedFunction NtSetInformationThread = nullptr;
    UnservedFunction NtCompareTokens = nullptr;
    UnservedFunction NtQueryObject = nullptr;
    UnservedFunction NtQueryInformationFile = nullptr;
    UnservedFunction NtQueryDirectoryFile = nullptr;
    UnservedFunction NtSetInformationFile = nullptr;
    UnservedFunction NtQuerySystemInformation = nullptr;
    /// The error number of a failure status.
    std::uint32_t (*RtlNtStatusToDosError)(std::int32_t status) noexcept;
    std::size_t (*RtlCaptureStackBackTrace)(std::size_t skip, void** frames, std::size_t capacity) noexcept;
    UnservedFunction RtlAdjustPrivilege = nullptr;
};

struct Kernel32Functions
{
    UnservedFunction CancelIoEx = nullptr;
    /// Milliseconds on a clock that is never set.
    std::uint64_t (*GetTickCount64)() noexcept;
    UnservedFunction GetThreadDescription = nullptr;
    UnservedFunction SetThreadDescription = nullptr;
    UnservedFunction SetThreadStackGuarantee = nullptr;
    UnservedFunction InitializeProcThreadAttributeList = nullptr;
    UnservedFunction UpdateProcThreadAttribute = nullptr;
    UnservedFunction DeleteProcThreadAttributeList = nullptr;
    UnservedFunction GetFinalPathNameByHandleW = nullptr;
    UnservedFunction GetLogicalProcessorInformation = nullptr;
    UnservedFunction ReOpenFile = nullptr;
};

const NtdllFunctions& GetNtdllFunctions() noexcept;
const Kernel32Functions& GetKernel32Functions() noexcept;

} // namespace vyr::detail
