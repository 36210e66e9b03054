#include <os/text.h>

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace os {
namespace {

/// Made once, and freed when the module that holds it is unloaded, as a module may be loaded and unloaded many times.
class UnicodeLocaleHolder
{
public:
    UnicodeLocaleHolder() noexcept : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
    ~UnicodeLocaleHolder()
    {
        if (locale_ != locale_t{})
            freelocale(locale_);
    }
    UnicodeLocaleHolder(const UnicodeLocaleHolder&) = delete;
    UnicodeLocaleHolder& operator=(const UnicodeLocaleHolder&) = delete;

    locale_t Get() const noexcept { return locale_; }

private:
    locale_t locale_;
};

locale_t UnicodeLocale() noexcept
{
    static const UnicodeLocaleHolder holder;
    return holder.Get();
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
