// Walks text in one encoding and hands out the units of the other, with U+FFFD for malformed input.
#pragma once

#include <vyr/text/code_point.h>

#include <string_view>

namespace vyr::text {

template <class From, class To, size_t (*Encode)(char32_t, To*) noexcept>
class transcoding_cursor
{
public:
    using value_type = To;

    explicit transcoding_cursor(std::basic_string_view<From> source) noexcept
        : next_(source.data()), end_(source.data() + source.size())
    {}

    bool at_end() const noexcept { return next_ == end_ && index_ == count_; }

    /// Must not be called at the end.
    To next() noexcept
    {
        if (index_ == count_)
        {
            if (static_cast<char32_t>(*next_) <= kMaxAscii)
                return static_cast<To>(*next_++);
            count_ = Encode(TakeCodePoint(next_, end_), pending_);
            index_ = 0;
        }
        return pending_[index_++];
    }

private:
    const From* next_;
    const From* end_;
    size_t index_ = 0;
    size_t count_ = 0;
    To pending_[sizeof(char32_t) / sizeof(To)] = {};
};

using utf8_to_utf16_cursor = transcoding_cursor<char, char16_t, utf16::encode_code_point>;
using utf16_to_utf8_cursor = transcoding_cursor<char16_t, char, utf8::encode_code_point>;

} // namespace vyr::text
