// What all functions of the system trust layer share: byte views, times and error numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#define SYSTEM_TRUST_API extern "C" __attribute__((visibility("default")))

namespace os {
class File;
}

namespace system_trust {

struct Blob
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct Guid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend bool operator==(const Guid&, const Guid&) = default;
};

/// Ticks of 100 ns since 1601-01-01 UTC.
using FileTime = uint64_t;

/// An open file. It stays the caller's, but reading moves its position.
using FileHandle = os::File*;

constexpr uint32_t kX509Encoding = 0x1;
constexpr uint32_t kPkcs7Encoding = 0x10000;
constexpr uint32_t kAnyAsnEncoding = kX509Encoding | kPkcs7Encoding;

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorOutOfMemory = 14;
constexpr uint32_t kErrorNoMoreFiles = 18;
constexpr uint32_t kErrorMoreData = 234;
constexpr uint32_t kErrorNotFound = 1168;
constexpr uint32_t kErrorServerUnavailable = 1723;
constexpr uint32_t kErrorUnexpected = 0x8000FFFF;
constexpr uint32_t kErrorInvalidArgument = 0x80070057;
constexpr uint32_t kErrorBadSignature = 0x80090006;
constexpr uint32_t kErrorBadAlgorithm = 0x80090008;
constexpr uint32_t kErrorBadEncoding = 0x80092002;
constexpr uint32_t kErrorFileUnreadable = 0x80092003;
constexpr uint32_t kErrorObjectNotFound = 0x80092004;
constexpr uint32_t kErrorObjectExists = 0x80092005;
constexpr uint32_t kErrorRevoked = 0x80092010;
constexpr uint32_t kErrorNoRevocationProvider = 0x80092011;
constexpr uint32_t kErrorNoRevocationCheck = 0x80092012;
constexpr uint32_t kErrorRevocationOffline = 0x80092013;
/// A list that could speak of the certificate names it, but no certificate that may sign its lists verifies its
/// signature: the revocation is unknown, and the list may be the one that revokes it, so the check fails. A code of
/// this library's own, with an HRESULT's customer bit (0x20000000) set, so that no caller takes it for a code that
/// the system gives, such as a bad signature's.
constexpr uint32_t kErrorRevocationUnverified = 0xA0092100;
constexpr uint32_t kErrorSubjectFormUnknown = 0x800B0003;
constexpr uint32_t kErrorUntrustedRoot = 0x800B0109;

/// Why the calling thread's last failed call into this library failed. Never 0 after a failure.
SYSTEM_TRUST_API uint32_t SystemTrustGetLastError();

} // namespace system_trust
