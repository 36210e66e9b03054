// Case mapping of Unicode characters, the same whatever the process's locale.
#pragma once

namespace os {

/// The simple uppercase mapping of the Unicode Character Database (a single character for a single character), as
/// the C library's "C.UTF-8" locale holds it. Where that locale is missing, only ASCII letters are mapped.
char32_t ToSimpleUppercase(char32_t character) noexcept;
/// The simple lowercase mapping, in the same way.
char32_t ToSimpleLowercase(char32_t character) noexcept;

} // namespace os
