// Failures of the operating system, under the numbers that the framework maps to result codes.
#pragma once

#include <cstdint>

namespace os {

enum class Error : uint32_t
{
    None = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    OutOfMemory = 8,
    NotSameDevice = 17,
    GeneralFailure = 31,
    SharingViolation = 32,
    NotSupported = 50,
    AlreadyExists = 80,
    InvalidArgument = 87,
    DiskFull = 112,
    InvalidName = 123,
    ModuleNotFound = 126,
    SymbolNotFound = 127,
    NegativeSeek = 131,
    BadImageFormat = 193,
    FileTooLarge = 223,
    NoResources = 1450,
};

/// The number of this thread's last failure. Every function of this layer that returns an `Error` also leaves it here.
uint32_t LastError() noexcept;
void SetLastError(uint32_t number) noexcept;

} // namespace os
