#include <vyr/format.h>
#include <vyr/host_native_io.h>
#include <vyr/result.h>

#include <atomic>

namespace vyr {
namespace {

struct ResultText
{
    result_t code;
    std::string_view text;
};

constexpr ResultText kResultTexts[] = {
    {sOK, "No error"},
    {sFalse, "False"},
    {errInterfaceNotSupported, "Interface not supported"},
    {errUnexpected, "Unexpected"},
    {errOutOfMemory, "Out of memory"},
    {errNotSupported, "Not supported"},
    {errNotImplemented, "Not implemented"},
    {errBufferTooSmall, "Buffer too small"},
    {errAccessDenied, "Access denied"},
    {errInvalidArgument, "Invalid argument"},
    {errBadCast, "Bad cast"},
    {errNotMatched, "Not matched"},
    {errUnspecified, "Unspecified error"},
    {errNotFound, "Not found"},
    {errFound, "Found"},
    {errLocked, "Locked"},
    {errNotLocked, "Not locked"},
    {errOperationCancelled, "Operation cancelled"},
    {errMethodNotFound, "Method not found"},
    {errStackEmpty, "Stack is empty"},
    {errMedia, "Media error"},
    {errInvalidSignature, "Invalid signature"},
    {errInvalidVersion, "Invalid version"},
    {errInvalidSize, "Invalid size"},
    {errInvalidType, "Invalid type"},
    {errOutOfRange, "Out of range"},
    {errOutOfSpace, "Out of space"},
    {errNotReady, "Not ready"},
    {errLessThan, "Less than"},
    {errMoreThan, "More than"},
    {errProhibited, "Prohibited"},
    {errAlreadyDone, "Already done"},
    {errNeedReboot, "Need reboot"},
    {errBasesCorrupted, "Bases corrupted"},
    {errInvalidState, "Invalid state"},
    {errNotInitialized, "Not initialized"},
    {errInsufficientResources, "Insufficient resources"},
    {errReparsePointsProhibited, "Reparse Points Prohibited"},
    {errInvalidResult, "Invalid result"},
    {errUnknownException, "Unknown exception"},
    {errMetaInformationNotFound, "Meta information not found"},
    {errNumericalTypeOverflow, "Numerical type overflow"},
    {errFileTooBig, "File is too big"},
    {errTraceLevelOk, "Trace level ok"},
    {errTraceLevelProhibited, "Trace level prohibited"},
    {errClassNotFound, "Class not found"},
    {errSettingsRequired, "Settings are required"},
    {errUnexpectedSettings, "Unexpected settings"},
    {errWrongSettingsType, "Wrong settings type"},
    {errWrongSettingsRevision, "Wrong settings revision"},
    {errSettingsNotFound, "Settings not found"},
    {errObjectUntrusted, "Object is untrusted"},
    {errNoCurrentException, "No current exception"},
    {errExceptionHasNoResultCode, "Exception has no result code"},
    {errExceptionWithSuccessfulResultCode, "Exception with successful result code"},
    {errPropertyNotFound, "Property not found"},
    {errTimeout, "Operation timeout"},
    {errInvalidSymbol, "Invalid symbol"},
    {errNonDecSymbol, "Non dec symbol"},
    {errNonHexSymbol, "Non hex symbol"},
    {errNonBase64Symbol, "Non base64 symbol"},
    {errSyntax, "Syntax error"},
    {errGuidSyntax, "GUID syntax error"},
    {errOidSyntax, "OID syntax error"},
    {errDateTimeSyntax, "DateTime syntax error"},
    {errUnspecifiedPlatform, "Unspecified platform error"},
    {errInvalidHandle, "Invalid handle"},
    {errFileNotFound, "File not found"},
    {errPathNotFound, "Path not found"},
    {errSharingViolation, "Sharing violation"},
    {errAlreadyExists, "Already exists"},
    {errWaitAbandoned, "Wait abandoned"},
    {errSymbolNotFound, "Symbol not found"},
    {errSxsIncorrect, "Sxs is incorrect"},
    {errInvalidPathName, "Invalid path name"},
    {errCannotOpenAnonymousToken, "Cannot open an anonymous level security token"},
    {errInvalidPassword, "Password is invalid"},
    {errModuleNotFound, "Module not found"},
    {errSystemImageBadSignature, "System image bad signature"},
    {errCloudFileRequestAborted, "Cloud file request aborted"},
    {errMemoryMappingFailed, "Memory mapping failed"},
    {errNetwork, "Network error"},
    {errSystemImageBadFormat, "System image bad format"},
    {errSystemShutdownInProgress, "System shutdown in progress"},

    {kHostEndOfFile, "End of file"},
    {kHostNotInitialized, "Host store not initialized"},
    {kHostObjectNotFound, "Host object not found"},
    {kHostAlreadyExists, "Host object already exists"},
    {kHostPropertyNotFound, "Host property not found"},
};

/// Constant-initialised, so that a start-up action may set it before any other static of the module is made.
constinit std::atomic<std::string_view (*)(result_t) noexcept> gComponentTexts = nullptr;

} // namespace

std::string_view ResultCodeToText(result_t result) noexcept
{
    for (const ResultText& entry : kResultTexts)
    {
        if (entry.code == result)
            return entry.text;
    }
    if (const auto componentTexts = gComponentTexts.load(std::memory_order_acquire))
    {
        if (const std::string_view text = componentTexts(result); !text.empty())
            return text;
    }
    return "Unknown result code";
}

void SetComponentResultTexts(std::string_view (*texts)(result_t) noexcept) noexcept
{
    gComponentTexts.store(texts, std::memory_order_release);
}

TextStream& operator<<(TextStream& stream, const ResultCodeFormat& format)
{
    stream << text::format_hex8(format.code);
    if (const std::string_view meaning = format.text ? format.text(format.code) : ""; !meaning.empty())
        stream << " (" << meaning << ")";
    return stream;
}

} // namespace vyr
