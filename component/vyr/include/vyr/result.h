// Result codes: how every operation that crosses an interface reports its outcome.
#pragma once

#include <cstdint>
#include <string_view>

namespace vyr {

class TextStream;

/// Bit 31 marks a failure, bits 16 to 30 hold the facility that defines the code.
using result_t = std::int32_t;

constexpr result_t MakeResult(std::uint32_t bits) noexcept
{
    return static_cast<result_t>(bits);
}

constexpr bool FAILED(result_t result) noexcept
{
    return result < 0;
}

constexpr bool SUCCEEDED(result_t result) noexcept
{
    return result >= 0;
}

constexpr std::uint32_t ResultFacility(result_t result) noexcept
{
    constexpr std::uint32_t kFacilityMask = 0x7FFF0000;
    constexpr int kFacilityShift = 16;
    return (static_cast<std::uint32_t>(result) & kFacilityMask) >> kFacilityShift;
}

inline constexpr result_t sOK = 0;
/// The operation succeeded and its answer is no.
inline constexpr result_t sFalse = 1;

// The framework's failures (facility 0).
inline constexpr result_t errInterfaceNotSupported = MakeResult(0x80000001);
inline constexpr result_t errUnexpected = MakeResult(0x80000040);
inline constexpr result_t errOutOfMemory = MakeResult(0x80000041);
inline constexpr result_t errNotSupported = MakeResult(0x80000042);
inline constexpr result_t errNotImplemented = MakeResult(0x80000043);
inline constexpr result_t errBufferTooSmall = MakeResult(0x80000044);
inline constexpr result_t errAccessDenied = MakeResult(0x80000045);
inline constexpr result_t errInvalidArgument = MakeResult(0x80000046);
inline constexpr result_t errBadCast = MakeResult(0x80000047);
inline constexpr result_t errNotMatched = MakeResult(0x8000004A);
inline constexpr result_t errUnspecified = MakeResult(0x8000004B);
inline constexpr result_t errNotFound = MakeResult(0x8000004C);
inline constexpr result_t errFound = MakeResult(0x8000004D);
inline constexpr result_t errLocked = MakeResult(0x8000004F);
inline constexpr result_t errNotLocked = MakeResult(0x80000050);
inline constexpr result_t errOperationCancelled = MakeResult(0x80000051);
inline constexpr result_t errMethodNotFound = MakeResult(0x80000057);
inline constexpr result_t errStackEmpty = MakeResult(0x80000058);
inline constexpr result_t errMedia = MakeResult(0x80000059);
inline constexpr result_t errInvalidSignature = MakeResult(0x8000005A);
inline constexpr result_t errInvalidVersion = MakeResult(0x8000005B);
inline constexpr result_t errInvalidSize = MakeResult(0x8000005C);
inline constexpr result_t errInvalidType = MakeResult(0x8000005D);
inline constexpr result_t errOutOfRange = MakeResult(0x8000005E);
inline constexpr result_t errOutOfSpace = MakeResult(0x80000062);
inline constexpr result_t errNotReady = MakeResult(0x80000063);
inline constexpr result_t errLessThan = MakeResult(0x80000064);
inline constexpr result_t errMoreThan = MakeResult(0x80000065);
inline constexpr result_t errProhibited = MakeResult(0x80000066);
inline constexpr result_t errAlreadyDone = MakeResult(0x80000067);
inline constexpr result_t errNeedReboot = MakeResult(0x80000068);
inline constexpr result_t errBasesCorrupted = MakeResult(0x80000069);
inline constexpr result_t errInvalidState = MakeResult(0x8000006A);
inline constexpr result_t errNotInitialized = MakeResult(0x8000006B);
inline constexpr result_t errInsufficientResources = MakeResult(0x8000006C);
inline constexpr result_t errReparsePointsProhibited = MakeResult(0x8000006E);
inline constexpr result_t errInvalidResult = MakeResult(0x80000071);
inline constexpr result_t errUnknownException = MakeResult(0x80000072);
inline constexpr result_t errMetaInformationNotFound = MakeResult(0x80000076);
inline constexpr result_t errNumericalTypeOverflow = MakeResult(0x80000077);
inline constexpr result_t errFileTooBig = MakeResult(0x80000078);
inline constexpr result_t errTraceLevelOk = MakeResult(0x80000079);
inline constexpr result_t errTraceLevelProhibited = MakeResult(0x8000007A);
inline constexpr result_t errClassNotFound = MakeResult(0x80000100);
inline constexpr result_t errSettingsRequired = MakeResult(0x80000101);
inline constexpr result_t errUnexpectedSettings = MakeResult(0x80000102);
inline constexpr result_t errWrongSettingsType = MakeResult(0x80000103);
inline constexpr result_t errWrongSettingsRevision = MakeResult(0x80000104);
inline constexpr result_t errSettingsNotFound = MakeResult(0x80000105);
inline constexpr result_t errObjectUntrusted = MakeResult(0x80000106);
inline constexpr result_t errNoCurrentException = MakeResult(0x80000150);
inline constexpr result_t errExceptionHasNoResultCode = MakeResult(0x80000151);
inline constexpr result_t errExceptionWithSuccessfulResultCode = MakeResult(0x80000152);
inline constexpr result_t errPropertyNotFound = MakeResult(0x80000180);
inline constexpr result_t errTimeout = MakeResult(0x80000221);
inline constexpr result_t errInvalidSymbol = MakeResult(0x80000300);
inline constexpr result_t errNonDecSymbol = MakeResult(0x80000301);
inline constexpr result_t errNonHexSymbol = MakeResult(0x80000302);
inline constexpr result_t errNonBase64Symbol = MakeResult(0x80000303);
inline constexpr result_t errSyntax = MakeResult(0x80000310);
inline constexpr result_t errGuidSyntax = MakeResult(0x80000311);
inline constexpr result_t errOidSyntax = MakeResult(0x80000312);
inline constexpr result_t errDateTimeSyntax = MakeResult(0x80000313);

// The platform's failures (facility 1).
inline constexpr result_t errUnspecifiedPlatform = MakeResult(0x80010100);
inline constexpr result_t errInvalidHandle = MakeResult(0x80010101);
inline constexpr result_t errFileNotFound = MakeResult(0x80010102);
inline constexpr result_t errPathNotFound = MakeResult(0x80010103);
inline constexpr result_t errSharingViolation = MakeResult(0x80010104);
inline constexpr result_t errAlreadyExists = MakeResult(0x80010105);
inline constexpr result_t errWaitAbandoned = MakeResult(0x80010106);
inline constexpr result_t errSymbolNotFound = MakeResult(0x80010107);
inline constexpr result_t errSxsIncorrect = MakeResult(0x80010108);
inline constexpr result_t errInvalidPathName = MakeResult(0x80010109);
inline constexpr result_t errCannotOpenAnonymousToken = MakeResult(0x80010110);
inline constexpr result_t errInvalidPassword = MakeResult(0x80010111);
inline constexpr result_t errModuleNotFound = MakeResult(0x80010112);
inline constexpr result_t errSystemImageBadSignature = MakeResult(0x80010113);
inline constexpr result_t errCloudFileRequestAborted = MakeResult(0x80010114);
inline constexpr result_t errMemoryMappingFailed = MakeResult(0x80010115);
inline constexpr result_t errNetwork = MakeResult(0x80010116);
inline constexpr result_t errSystemImageBadFormat = MakeResult(0x80010117);
inline constexpr result_t errSystemShutdownInProgress = MakeResult(0x80010118);

/// The English text of a framework or platform code, or of a component's code once the components' texts are set;
/// "Unknown result code" for any other.
std::string_view ResultCodeToText(result_t result) noexcept;

/// The texts of the codes of the components above the framework, which give an empty text for a code of none. The
/// module sets them as it is loaded, so that its trace names every code that it returns.
void SetComponentResultTexts(std::string_view (*texts)(result_t) noexcept) noexcept;

/// A code as it is printed: 0x80000046 (Invalid argument).
struct ResultCodeFormat
{
    result_t code;
    /// Null prints the bare number.
    std::string_view (*text)(result_t);
};

/// A `result_t` is a plain integer to a stream; write `FormatResult(code)` to print it as a code.
constexpr ResultCodeFormat FormatResult(result_t result) noexcept
{
    return {result, &ResultCodeToText};
}

TextStream& operator<<(TextStream& stream, const ResultCodeFormat& format);

result_t ResultFromWin32Error(std::uint32_t error) noexcept;
result_t ResultFromHresult(std::int32_t hresult) noexcept;
result_t ResultFromNtStatus(std::int32_t status) noexcept;

/// The code of the platform call that has just failed on this thread.
result_t ResultFromLastError() noexcept;

} // namespace vyr
