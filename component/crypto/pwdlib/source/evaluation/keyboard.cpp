#include "evaluation/keyboard.h"

#include <vyr/exception.h>

namespace crypto::pwdlib::impl {

namespace {

// A key's plain and shifted characters, then its neighbours. A neighbour that is listed twice counts twice.
// clang-format off
constexpr vyr::string_view kKeyRows[] = {
    "`~1!",
    "1!`q2~Q@",
    "2@1qw3!QW#",
    "3#2we4@WE$",
    "4$3er5#ER%",
    "5%4rt6$RT^",
    "6^5ty7%TY&",
    "7&6yu8^YU*",
    "8*7ui9&UI(",
    "9(8io0*IO)",
    "0)9op-(OP_",
    "-_0p[=)P{+",
    "=+-[]_{}",
    "qQ1asw2!ASW@",
    "wW2qasde3@QASDE#",
    "eE3wsdfr4#WSDFR$",
    "rR4edfgt5$EDFGT%",
    "tT5rfghy6%RFGHY^",
    "yY6tghju7^TGHJU&",
    "uU7yhjki8&YHJKI*",
    "iI8ujklo9*UJKLO(",
    "oO9ikl;p0(IKL:P)",
    R"(pP0ol;'[-)OL:"{_)",
    R"([{-p;'\]=_P:"|}+)",
    R"(]}=['\+{"|)",
    "aAqzxswQZXSW",
    "sSwazxdeWAZXDE",
    "dDesxcfrESXCFR",
    "fFrdcvgtRDCVGT",
    "gGtfvbhyTFVBHY",
    "hHygbnjuYGBNJU",
    "jJuhnmkiUHNMKI",
    "kKijm,loIJM<LO",
    "lLok,.;pOK<>:P",
    R"(;:pl./'[PL>?"{)",
    R"('"[;/\]{:?|})",
    R"(\|]'}")",
    "zZaxsAXS",
    "xXsz cdSZ CD",
    "cCdx vfDX VF",
    "vVfc bgFCBG ",
    "bBgvnh GVNH ",
    "nNhbmj HBMJ ",
    "mMjn,k JN<K ",
    ",<km.l KM>L ",
    ".>l,/;L<?:",
    R"(/?';.":>)",
    "  xcvbnm,.XCVBNM<>",
};
// clang-format on

constexpr vyr::string_view kShiftedSymbols = R"(~!@#$%^&*()_+{}:"|<>?)";

LayoutLetters DecodeLetters(vyr::string_view letters, vyr::string_view keys)
{
    LayoutLetters decoded{{}, keys};
    VYR_CHECK_RESULT(Utf8ToUtf32(vyr::AsBytes(letters), decoded.letters) ? vyr::sOK : vyr::errInvalidSymbol);
    VYR_CHECK_RESULT(decoded.letters.size() == keys.size() ? vyr::sOK : vyr::errNotMatched);
    return decoded;
}

} // namespace

Keyboard::Keyboard()
{
    constexpr size_t kOwnCharacters = 2;
    for (const vyr::string_view row : kKeyRows)
    {
        for (const char key : row.substr(0, kOwnCharacters))
            adjacency_[static_cast<uint8_t>(key)] = row.substr(kOwnCharacters);
    }
}

bool Keyboard::IsShiftedSymbol(char key) noexcept
{
    return kShiftedSymbols.find(key) != vyr::string_view::npos;
}

vyr::vector_t<KeyboardLayout> MakeKeyboardLayouts()
{
    return {
        {"cyrillic", DecodeLetters("абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "f,dult`;pbqrkvyjghcnea[wxio]sm'.z"),
         DecodeLetters("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", R"(F<DULT~:PBQRKVYJGHCNEA{WXIO}SM">Z)")},
        {"german", DecodeLetters("äöüß", "';[-"), DecodeLetters("ÄÖÜẞ", R"(":{_)")},
    };
}

} // namespace crypto::pwdlib::impl
