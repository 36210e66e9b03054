// Reading and writing single code points in UTF-8, UTF-16 and UTF-32. A reader must be given at least one unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr char32_t kMaxAscii = 0x7F;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

namespace utf16 {

inline constexpr char32_t kFirstHighSurrogate = 0xD800;
inline constexpr char32_t kFirstLowSurrogate = 0xDC00;
inline constexpr char32_t kLastSurrogate = 0xDFFF;
inline constexpr char32_t kFirstPaired = 0x10000;

constexpr bool is_surrogate(char32_t value) noexcept
{
    return value >= kFirstHighSurrogate && value <= kLastSurrogate;
}

/// 0 beyond Unicode.
constexpr size_t units_for_code_point(char32_t codePoint) noexcept
{
    return codePoint < kFirstPaired ? 1 : codePoint <= kMaxCodePoint ? 2 : 0;
}

/// Returns the units used. A lone surrogate stands for itself.
size_t decode_code_point(const char16_t* next, const char16_t* end, char32_t& codePoint) noexcept;

/// Returns the units written, none beyond Unicode.
size_t encode_code_point(char32_t codePoint, char16_t* units) noexcept;

} // namespace utf16

namespace utf8 {

inline constexpr size_t kMaxBytes = 4;

/// 0 beyond Unicode.
size_t bytes_for_code_point(char32_t codePoint) noexcept;

/// Returns the bytes used, or 0 for anything that RFC 3629 forbids: a truncated or overlong form, a bad continuation
/// byte, a surrogate, a value beyond Unicode.
size_t decode_code_point(const char* next, const char* end, char32_t& codePoint) noexcept;

/// Returns the bytes written, none beyond Unicode. A surrogate is written like any other value.
size_t encode_code_point(char32_t codePoint, char* bytes) noexcept;

} // namespace utf8

namespace utf32 {

constexpr size_t decode_code_point(const char32_t* next, const char32_t*, char32_t& codePoint) noexcept
{
    codePoint = *next;
    return 1;
}

} // namespace utf32

/// Takes one code point, U+FFFD for malformed input. A unit that cannot continue a sequence is never swallowed with it.
char32_t TakeCodePoint(const char*& next, const char* end) noexcept;
char32_t TakeCodePoint(const char16_t*& next, const char16_t* end) noexcept;

} // namespace vyr::text
