// DER written in a test: hexadecimal digits, where "{...}" stands for a length and the contents that follow it, and
// 'text' for its bytes. "30{06{550403} 0c{'A'}}" is 30 08 06 03 55 04 03 0c 01 41.
#pragma once

#include <support/bytes.h>
#include <support/der_length.h>

#include <gtest/gtest.h>

#include <utility>

namespace test {

inline Bytes TakeDer(std::string_view& text)
{
    Bytes bytes;
    const auto take = [&](std::size_t count) { return std::exchange(text, text.substr(count)).substr(0, count); };
    while (!text.empty() && text.front() != '}')
    {
        Bytes next;
        if (text.front() == '{')
        {
            take(1);
            next = TakeDer(text);
            take(1);
            const Bytes length = DerLength(next.size());
            bytes.insert(bytes.end(), length.begin(), length.end());
        }
        else if (text.front() == '\'')
        {
            take(1);
            next = ToBytes(take(text.find('\'')));
            take(1);
        }
        else
            next = FromHex(take(std::min(text.size(), text.find_first_of("{}'"))));
        bytes.insert(bytes.end(), next.begin(), next.end());
    }
    return bytes;
}

inline Bytes Der(std::string_view text)
{
    return TakeDer(text);
}

} // namespace test
