// The packages of these tests.
#pragma once

#include <support/files.h>

#include <algorithm>
#include <stdexcept>

namespace test {

// Loads packages from the fixture folder into memory by name, and finds and changes single bytes
// in them, so a test can derive an altered package without a file of its own.
inline std::string ZipFixturePath(std::string_view name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/zip/fixtures/").append(name);
}

inline Bytes Package(std::string_view name)
{
    return ReadFile(ZipFixturePath(name));
}

inline constexpr std::string_view kCentralHeader = "PK\1\2";
inline constexpr std::string_view kEndRecord = "PK\5\6";
/// The start of the stored entry hello.txt, which every package has.
inline constexpr std::string_view kGreeting = "Hello, world";

inline std::size_t Find(const Bytes& bytes, std::string_view text)
{
    const Bytes wanted(text.begin(), text.end());
    // The first occurrence counts, so a text that recurs later in the package yields its earliest
    // position.
    const auto found = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
    if (found == bytes.end())
        throw std::invalid_argument("the package lacks the text");
    return static_cast<std::size_t>(found - bytes.begin());
}

inline Bytes Flipped(Bytes bytes, std::size_t position)
{
    // The array is the function's own copy, and at() throws for a position past its end.
    bytes.at(position) ^= 1;
    return bytes;
}

} // namespace test
