#include "text_reading.h"

#include <crypto/xml_dom/xml_parse_position.h>

#include <algorithm>
#include <limits>

namespace crypto::xml_dom {
namespace {

// One is kept in hand because the error accessors count from 1.
int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max() - 1));
}

} // namespace

void XmlParsePosition::Advance(const char* target, XmlEncoding encoding)
{
    if (tabSize_ < 1)
        return;

    int64_t row = cursor_.row;
    int64_t column = cursor_.column;
    const char* text = stamp_;
    while (text < target)
    {
        const char character = *text;
        if (character == '\0')
            return;

        if (character == '\r' || character == '\n')
        {
            const char partner = character == '\r' ? '\n' : '\r';
            text += text[1] == partner ? 2 : 1;
            ++row;
            column = 0;
        }
        else if (character == '\t')
        {
            ++text;
            column = (column / tabSize_ + 1) * tabSize_;
        }
        else
        {
            const size_t length = std::min(CharacterLength(character, encoding), static_cast<size_t>(target - text));
            if (length != kByteOrderMark.size() || !IsZeroWidthMark(text))
                ++column;
            text += length;
        }
    }
    cursor_ = {Saturate(row), Saturate(column)};
    stamp_ = text;
}

} // namespace crypto::xml_dom
