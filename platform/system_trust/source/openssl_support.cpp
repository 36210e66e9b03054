/*
 * Converts between OpenSSL's values and the library's own byte, text and time types. Times pass
 * through Unix seconds on their way to ticks counted from 1601, and text passes through OpenSSL's
 * wide form in both directions. Failed conversions throw through Require, so callers need not test
 * results. The conversion to UTF-8 depends on the one to UTF-16 to prove that nothing was lost.
 */
#include "openssl_support.h"

#include <openssl/pkcs12.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace system_trust {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr int kFirstYearOfTm = 1900;
constexpr int kBitsPerByte = 8;

} // namespace

// OPENSSL_free is a macro, so a real function is needed to serve as the template argument of
// Owned.
void FreeOpenSslMemory(void* memory) noexcept
{
    OPENSSL_free(memory);
}

ByteView View(const ASN1_STRING* string)
{
    return {ASN1_STRING_get0_data(string), static_cast<size_t>(ASN1_STRING_length(string))};
}

bool SameBytes(ByteView first, ByteView second)
{
    // Passing both ends makes ranges of different lengths unequal and keeps the comparison from
    // reading past the shorter one.
    return std::equal(first.begin(), first.end(), second.begin(), second.end());
}

Bytes Digest(const EVP_MD* algorithm, ByteView data)
{
    Bytes digest(static_cast<size_t>(EVP_MD_get_size(algorithm)));
    Require(EVP_Digest(data.data(), data.size(), digest.data(), nullptr, algorithm, nullptr) == 1, kErrorBadAlgorithm);
    return digest;
}

std::string OidText(const ASN1_OBJECT* oid)
{
    constexpr int kDotted = 1;
    // The first call just measures. The length leaves out the terminating zero, hence the + 1 in
    // the second call, where that zero lands on the string's own terminator.
    const int length = OBJ_obj2txt(nullptr, 0, oid, kDotted);
    Require(length > 0, kErrorBadEncoding);
    std::string text(static_cast<size_t>(length), '\0');
    OBJ_obj2txt(text.data(), length + 1, oid, kDotted);
    return text;
}

FileTime FileTimeFromUnixSeconds(int64_t seconds)
{
    // Clamps before scaling, so a moment before 1601 becomes 0 and not a negative count. Unix
    // second 0 gives 11,644,473,600 * 10,000,000 = 116,444,736,000,000,000 ticks.
    return static_cast<FileTime>(std::max<int64_t>(seconds + kSecondsFrom1601To1970, 0) * kTicksPerSecond);
}

// Drops fractions of a second: 15,000,000 ticks count as 1 second after 1601. Times before 1970
// come out negative.
int64_t UnixSecondsFromFileTime(FileTime time)
{
    return static_cast<int64_t>(time / kTicksPerSecond) - kSecondsFrom1601To1970;
}

FileTime ToFileTime(const ASN1_TIME* time)
{
    using namespace std::chrono;

    tm fields{};
    // The null test matters because ASN1_TIME_to_tm takes null as a request for the current time.
    Require(time && ASN1_TIME_to_tm(time, &fields) == 1, kErrorBadEncoding);
    // A tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    const sys_days date = year(fields.tm_year + kFirstYearOfTm) / (fields.tm_mon + 1) / fields.tm_mday;
    const auto moment = date + hours(fields.tm_hour) + minutes(fields.tm_min) + seconds(fields.tm_sec);
    return FileTimeFromUnixSeconds(moment.time_since_epoch().count());
}

// OpenSSL's wide text is big-endian and ends in a zero character.

std::u16string ToUtf16(std::string_view text)
{
    // Keeps the length, and the larger wide form made from it, within the int that OpenSSL works
    // with.
    Require(text.size() < INT_MAX / sizeof(char32_t));
    int size = 0;
    const OwnedMemory<uint8_t> wide(OPENSSL_utf82uni(text.data(), static_cast<int>(text.size()), nullptr, &size));
    Require(wide != nullptr, kErrorBadEncoding);

    // The size is in bytes and includes the terminator: "AB" takes 6 bytes, and 6 / 2 - 1 = 2
    // units.
    std::u16string result(static_cast<size_t>(size) / sizeof(char16_t) - 1, u'\0');
    const uint8_t* next = wide.get();
    for (char16_t& unit : result)
    {
        // The high byte comes first: 0x20 and 0xAC make 0x20AC, whatever the byte order of the
        // machine.
        unit = static_cast<char16_t>(next[0] << kBitsPerByte | next[1]);
        next += sizeof(char16_t);
    }
    return result;
}

std::string ToUtf8(std::u16string_view text)
{
    Require(text.size() < INT_MAX / sizeof(char32_t));
    Bytes wide;
    for (const char16_t unit : text)
    {
        wide.push_back(static_cast<uint8_t>(unit >> kBitsPerByte));
        wide.push_back(static_cast<uint8_t>(unit));
    }
    // The added bytes are zeros and form the terminator, so even an empty text hands over two
    // bytes.
    wide.resize(wide.size() + sizeof(char16_t));

    const OwnedMemory<char> narrow(OPENSSL_uni2utf8(wide.data(), static_cast<int>(wide.size())));
    Require(narrow != nullptr, kErrorBadEncoding);
    // OpenSSL makes up a text for ill-formed input; such a name must not stand for another.
    std::string result = narrow.get();
    // Converting back also catches an embedded zero: the narrow text ends there, so "a", zero, "b"
    // returns as "a" and is refused.
    Require(ToUtf16(result) == text);
    return result;
}

} // namespace system_trust
