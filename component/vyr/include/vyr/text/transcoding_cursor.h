// Walks text in one encoding and hands out the units of the other, with U+FFFD for malformed input.
#pragma once

#include <vyr/range.h>
#include <vyr/text/code_point.h>

#include <string_view>

namespace vyr::text {

template <class From, class To, size_t (*Encode)(char32_t, To*) noexcept>
class transcoding_cursor
{
public:
    using value_type = To;

    explicit transcoding_cursor(std::basic_string_view<From> source) noexcept : rest_(source) {}

    bool at_end() const noexcept { return rest_.empty() && index_ == count_; }

    /// Must not be called at the end.
    To next() noexcept
    {
        if (index_ == count_)
        {
            const From* next = rest_.begin();
            const char32_t codePoint =
                static_cast<char32_t>(*next) <= kMaxAscii ? *next++ : TakeCodePoint(next, rest_.end());
            rest_ = {next, rest_.end()};
            // Only a unit that is ASCII by itself gives an ASCII code point: a longer form is malformed.
            if (codePoint <= kMaxAscii)
                return static_cast<To>(codePoint);
            count_ = Encode(codePoint, pending_);
            index_ = 0;
        }
        return pending_[index_++];
    }

private:
    iteration_range_t<const From> rest_;
    size_t index_ = 0;
    size_t count_ = 0;
    To pending_[sizeof(char32_t) / sizeof(To)] = {};
};

using utf8_to_utf16_cursor = transcoding_cursor<char, char16_t, utf16::encode_code_point>;
using utf16_to_utf8_cursor = transcoding_cursor<char16_t, char, utf8::encode_code_point>;

} // namespace vyr::text
