#include "evaluation/char_info.h"

namespace crypto::pwdlib::impl {

namespace {

constexpr Alphabet kDigits{1, 10};
constexpr Alphabet kLatinUpper{2, 26};
constexpr Alphabet kLatinLower{3, 26};
constexpr Alphabet kPunctuation{4, 33};
constexpr Alphabet kControls{5, 33};

/// The layouts follow with two ids each, and then the unknown scripts, one for each length in UTF-8.
constexpr uint32_t kFirstLayoutAlphabet = 6;
constexpr uint32_t kUnknownScriptSize = 66;

bool MatchRun(CharInfo& symbol, char first, Alphabet alphabet, SymbolClass symbolClass)
{
    const uint32_t position = symbol.codePoint - static_cast<char32_t>(first);
    if (position >= alphabet.size)
        return false;
    symbol.alphabet = alphabet;
    symbol.symbolClass = symbolClass;
    symbol.position = position;
    return true;
}

bool MatchLetters(CharInfo& symbol, const LayoutLetters& layout, uint32_t alphabetId)
{
    const char32_t* const letter = std::find(layout.letters.begin(), layout.letters.end(), symbol.codePoint);
    if (letter == layout.letters.end())
        return false;
    symbol.alphabet = {alphabetId, static_cast<uint32_t>(layout.letters.size())};
    symbol.position = static_cast<uint32_t>(letter - layout.letters.begin());
    symbol.key = layout.keys[symbol.position];
    return true;
}

} // namespace

CharInfo SymbolClassifier::Classify(char32_t codePoint) const
{
    CharInfo symbol{.codePoint = codePoint, .utf8Length = Utf8LengthOfCodePoint(codePoint)};
    if (symbol.utf8Length == 1)
        ClassifyAscii(symbol);
    else
        ClassifyNonAscii(symbol);
    symbol.neighbours = keyboard_.Neighbours(symbol.key);
    return symbol;
}

void SymbolClassifier::ClassifyAscii(CharInfo& symbol) const
{
    symbol.key = static_cast<char>(symbol.codePoint);
    if (MatchRun(symbol, 'A', kLatinUpper, kLatinClass))
    {
        symbol.shifted = true;
    }
    else if (!MatchRun(symbol, 'a', kLatinLower, kLatinClass) && !MatchRun(symbol, '0', kDigits, kDigitClass))
    {
        symbol.alphabet = symbol.key >= ' ' && symbol.key <= '~' ? kPunctuation : kControls;
        symbol.shifted = Keyboard::IsShiftedSymbol(symbol.key);
    }
}

void SymbolClassifier::ClassifyNonAscii(CharInfo& symbol) const
{
    uint32_t alphabetId = kFirstLayoutAlphabet;
    for (uint32_t index = 0; index < layouts_.size(); ++index, alphabetId += 2)
    {
        symbol.shifted = MatchLetters(symbol, layouts_[index].upper, alphabetId + 1);
        if (symbol.shifted || MatchLetters(symbol, layouts_[index].lower, alphabetId))
        {
            symbol.symbolClass = kFirstLayoutClass + index;
            return;
        }
    }
    symbol.alphabet = {alphabetId + symbol.utf8Length, kUnknownScriptSize};
}

uint32_t AlphabetSize(Symbols symbols)
{
    uint64_t seenIds = 0;
    uint32_t size = 0;
    for (const CharInfo& symbol : symbols)
    {
        const uint64_t id = uint64_t{1} << symbol.alphabet.id;
        if ((seenIds & id) == 0)
            size += symbol.alphabet.size;
        seenIds |= id;
    }
    return size;
}

} // namespace crypto::pwdlib::impl
