// Decoding base64 text (RFC 4648 §4), byte by byte or at once.
#pragma once

#include <vyr/exception.h>
#include <vyr/vector.h>

#include <optional>

namespace vyr::text {

class bad_base64_character_exception : public exception
{
public:
    explicit bad_base64_character_exception(SourceLocation location)
        : exception(location, "Invalid base64 character encountered")
    {}
};

/// Skips padding and every character outside the alphabet, wherever they stand. A last group of one character
/// throws std::out_of_range.
types::vector_t<uint8_t> base64_decode(string_view text);

namespace detail {

/// A bad or misplaced character throws bad_base64_character_exception; text that ends inside a group or goes on after
/// its padding throws std::out_of_range.
class base64_decode_cursor
{
public:
    base64_decode_cursor(string_view input, bool allowMissingPadding, bool skipInvalid) noexcept;

    bool at_end() const noexcept { return !lookAhead_ && pendingCount_ == 0; }
    /// Must not be called at the end.
    uint8_t next();
    /// An upper bound of the bytes still to come.
    size_t size_estimate() const noexcept;

private:
    void Fetch() noexcept;
    uint8_t TakeSymbol(bool mayBePadding);
    void DecodeGroup();
    void Produce(const uint8_t (&symbols)[4], size_t count) noexcept;

    string_view input_;
    std::optional<uint8_t> lookAhead_;
    bool allowMissingPadding_;
    bool skipInvalid_;
    uint32_t pending_ = 0; ///< The decoded bytes of a group, the next one lowest.
    size_t pendingCount_ = 0;
};

} // namespace detail

} // namespace vyr::text
