// Result codes for the three kinds of platform error: error numbers, HRESULTs and statuses.
#include <vyr/result.h>

#include <os/error.h>
#include <vyr/import_tables.h>

#include <optional>
#include <span>

namespace vyr {
namespace {

struct Mapping
{
    std::uint32_t error;
    result_t result;
};

constexpr Mapping kErrorNumbers[] = {
    {0, sOK},
    {1, errNotSupported},
    {50, errNotSupported},
    {2, errFileNotFound},
    {3, errPathNotFound},
    {53, errPathNotFound},
    {267, errPathNotFound},
    {5, errAccessDenied},
    {6, errInvalidHandle},
    {8, errOutOfMemory},
    {21, errNotReady},
    {24, errInvalidSize},
    {31, errUnspecified},
    {32, errSharingViolation},
    {33, errSharingViolation},
    {80, errAlreadyExists},
    {183, errAlreadyExists},
    {87, errInvalidArgument},
    {160, errInvalidArgument},
    {111, errBufferTooSmall},
    {122, errBufferTooSmall},
    {234, errBufferTooSmall},
    {112, errOutOfSpace},
    {123, errInvalidPathName},
    {126, errModuleNotFound},
    {127, errSymbolNotFound},
    {193, errSystemImageBadFormat},
    {393, errCloudFileRequestAborted},
    {637, errSystemImageBadSignature},
    {995, errOperationCancelled},
    {1168, errNotFound},
    {1247, errAlreadyDone},
    {1347, errCannotOpenAnonymousToken},
    {1413, errOutOfRange},
    {1450, errInsufficientResources},
    {1460, errTimeout},
    {1630, errInvalidType},
    {14001, errSxsIncorrect},
};

constexpr Mapping kStatuses[] = {
    {0x00000102, errTimeout},
    {0x80000005, errBufferTooSmall},
    {0xC0000023, errBufferTooSmall},
    {0xC0000001, errUnspecified},
    {0xC0000004, errInvalidSize},
    {0xC000001F, errInvalidSize},
    {0xC0000206, errInvalidSize},
    {0xC0000008, errInvalidHandle},
    {0xC000000D, errInvalidArgument},
    {0xC0000017, errOutOfMemory},
    {0xC0000022, errAccessDenied},
    {0xC0000024, errInvalidType},
    {0xC0000033, errInvalidPathName},
    {0xC0000039, errInvalidPathName},
    {0xC0000034, errFileNotFound},
    {0xC0000035, errAlreadyExists},
    {0xC000003A, errPathNotFound},
    {0xC0000043, errSharingViolation},
    {0xC000007A, errSymbolNotFound},
    {0xC0000138, errSymbolNotFound},
    {0xC0000139, errSymbolNotFound},
    {0xC0000262, errSymbolNotFound},
    {0xC0000263, errSymbolNotFound},
    {0xC000007B, errSystemImageBadFormat},
    {0xC000007F, errOutOfSpace},
    {0xC000009A, errInsufficientResources},
    {0xC00000A3, errNotReady},
    {0xC00000BB, errNotSupported},
    {0xC0000135, errModuleNotFound},
    {0xC0000225, errNotFound},
    {0xC0000240, errOperationCancelled},
    {0xC00002D1, errSystemImageBadSignature},
    {0xC000CF16, errCloudFileRequestAborted},
};

/// The statuses that name one of the first twelve parameters as invalid.
constexpr std::uint32_t kFirstInvalidParameterStatus = 0xC00000EF;
constexpr std::uint32_t kLastInvalidParameterStatus = 0xC00000FA;

constexpr std::uint32_t kErrorNumberMask = 0xFFFF;
constexpr std::uint32_t kErrorNumberFacility = 7;
constexpr std::uint32_t kErrorNumberFailure = 0x80070000;
constexpr std::uint32_t kHresultFacilityMask = 0xFFF;

std::optional<result_t> Find(std::span<const Mapping> table, std::uint32_t error) noexcept
{
    for (const Mapping& mapping : table)
    {
        if (mapping.error == error)
            return mapping.result;
    }
    return std::nullopt;
}

result_t WrapErrorNumber(std::uint32_t error) noexcept
{
    return MakeResult(kErrorNumberFailure | (error & kErrorNumberMask));
}

result_t MapErrorNumber(std::uint32_t error) noexcept
{
    return Find(kErrorNumbers, error).value_or(WrapErrorNumber(error));
}

} // namespace

result_t ResultFromWin32Error(std::uint32_t error) noexcept
{
    return error <= kErrorNumberMask ? MapErrorNumber(error) : ResultFromHresult(MakeResult(error));
}

result_t ResultFromHresult(std::int32_t hresult) noexcept
{
    if (SUCCEEDED(hresult))
        return sOK;
    if ((ResultFacility(hresult) & kHresultFacilityMask) != kErrorNumberFacility)
        return errUnspecifiedPlatform;
    // A failure that wraps the error number 0 is a failure all the same.
    const std::uint32_t error = static_cast<std::uint32_t>(hresult) & kErrorNumberMask;
    return error != 0 ? MapErrorNumber(error) : errUnspecifiedPlatform;
}

result_t ResultFromNtStatus(std::int32_t status) noexcept
{
    const auto bits = static_cast<std::uint32_t>(status);
    if (const auto listed = Find(kStatuses, bits))
        return *listed;
    if (bits >= kFirstInvalidParameterStatus && bits <= kLastInvalidParameterStatus)
        return errInvalidArgument;
    return SUCCEEDED(status) ? sOK : WrapErrorNumber(detail::GetNtdllFunctions().RtlNtStatusToDosError(status));
}

result_t ResultFromLastError() noexcept
{
    return ResultFromWin32Error(os::LastError());
}

} // namespace vyr
