// One symbol of a password, classified by its alphabet and its key.
#pragma once

#include "evaluation/keyboard.h"

namespace crypto::pwdlib::impl {

struct Alphabet
{
    uint32_t id = 0; ///< Below 64. Each case of a script is an alphabet of its own.
    uint32_t size = 0;
};

/// The symbols among which a well-known sequence may run; the two cases of a script are one class.
enum SymbolClass : uint32_t
{
    kOtherClass = 0,
    kDigitClass = 1,
    kLatinClass = 2,
    kFirstLayoutClass = 3,
};

struct CharInfo
{
    static constexpr char kNoKey = '\xFF';

    Alphabet alphabet;
    uint32_t symbolClass = kOtherClass;
    char32_t codePoint = 0;
    uint32_t utf8Length = 1;
    char key = kNoKey; ///< The US character of the symbol's key.
    bool shifted = false;
    uint32_t position = 0; ///< In its alphabet, for digits and letters.
    vyr::string_view neighbours;
};

using CharInfos = vyr::vector_t<CharInfo, vyr::detail::heap_allocator_t<CharInfo>>;
using Symbols = vyr::range_t<const CharInfo>;

class SymbolClassifier
{
public:
    /// The code point must be valid.
    CharInfo Classify(char32_t codePoint) const;

private:
    void ClassifyAscii(CharInfo& symbol) const;
    void ClassifyNonAscii(CharInfo& symbol) const;

    Keyboard keyboard_;
    vyr::vector_t<KeyboardLayout> layouts_ = MakeKeyboardLayouts();
};

/// The summed sizes of the distinct alphabets of `symbols`.
uint32_t AlphabetSize(Symbols symbols);

} // namespace crypto::pwdlib::impl
