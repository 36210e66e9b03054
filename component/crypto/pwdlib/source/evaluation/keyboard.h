// What the evaluator knows of keyboards: the US QWERTY keys, and the national letters that share them.
#pragma once

#include "common/utf32.h"

#include <array>

namespace crypto::pwdlib::impl {

class Keyboard
{
public:
    Keyboard();

    /// The characters, shifted and not, of the keys around the one that types `key`; empty when no key does.
    vyr::string_view Neighbours(char key) const noexcept { return adjacency_[static_cast<uint8_t>(key)]; }

    /// Whether `key` is a punctuation mark that is typed with Shift.
    static bool IsShiftedSymbol(char key) noexcept;

private:
    std::array<vyr::string_view, UINT8_MAX + 1> adjacency_;
};

/// The letters of one case in the order of their alphabet, and the US characters of the same keys.
struct LayoutLetters
{
    CodePoints letters;
    vyr::string_view keys;
};

struct KeyboardLayout
{
    vyr::string_view name;
    LayoutLetters lower;
    LayoutLetters upper;
};

vyr::vector_t<KeyboardLayout> MakeKeyboardLayouts();

} // namespace crypto::pwdlib::impl
