#include <os/text.h>

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace os {
namespace {

locale_t UnicodeLocale() noexcept
{
    // Made once and kept for the life of the process, which frees it on exit.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

} // namespace

char32_t ToSimpleUppercase(char32_t character) noexcept
{
    if (const locale_t locale = UnicodeLocale())
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(character), locale));
    return character >= U'a' && character <= U'z' ? character - (U'a' - U'A') : character;
}

char32_t ToSimpleLowercase(char32_t character) noexcept
{
    if (const locale_t locale = UnicodeLocale())
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(character), locale));
    return character >= U'A' && character <= U'Z' ? character + (U'a' - U'A') : character;
}

} // namespace os
