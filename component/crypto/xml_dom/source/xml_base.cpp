#include "text_reading.h"

#include <crypto/xml_dom/xml_document.h>
#include <crypto/xml_dom/xml_parse_position.h>

#include <algorithm>

namespace crypto::xml_dom {
namespace {

constexpr std::string_view kHexReferenceStart = "&#x";

// The length of the well-formed hexadecimal character reference that `text` begins with, or 0.
size_t HexReferenceLength(std::string_view text)
{
    if (!text.starts_with(kHexReferenceStart))
        return 0;
    const size_t end = text.find_first_not_of("0123456789abcdefABCDEF", kHexReferenceStart.size());
    const bool wellFormed = end != std::string_view::npos && end > kHexReferenceStart.size() && text[end] == ';';
    return wellFormed ? end + 1 : 0;
}

void EncodeCharacter(char character, XmlString& output, bool encodeSpaces)
{
    const auto* entity = std::find_if(kEntities.begin(), kEntities.end(),
                                      [&](const Entity& candidate) { return candidate.character == character; });
    const auto byte = static_cast<unsigned char>(character);
    if (entity != kEntities.end())
    {
        output += entity->text;
    }
    else if (byte < ' ' || (byte == ' ' && encodeSpaces))
    {
        std::array<char, sizeof("&#x00;")> reference{};
        std::snprintf(reference.data(), reference.size(), "&#x%02X;", byte);
        output += reference.data();
    }
    else
    {
        output += character;
    }
}

} // namespace

void XmlBase::EncodeString(std::string_view text, XmlString& output, bool encodeSpaces)
{
    while (!text.empty())
    {
        if (const size_t length = HexReferenceLength(text))
        {
            output += text.substr(0, length);
            text.remove_prefix(length);
        }
        else
        {
            EncodeCharacter(text.front(), output, encodeSpaces);
            text.remove_prefix(1);
        }
    }
}

bool XmlBase::Descend(uint16_t& depth)
{
    if (++depth <= kMaxDepth)
        return true;
    Fail(XmlError::NestingTooDeep);
    return false;
}

void XmlBase::Locate(const char* text, XmlParsePosition* position, XmlEncoding encoding)
{
    if (!text || !position)
        return;
    position->Advance(text, encoding);
    location_ = position->Cursor();
}

const char* XmlBase::Fail(XmlError error, const char* text, XmlParsePosition* position, XmlEncoding encoding)
{
    if (XmlDocument* document = ErrorReceiver())
        document->SetError(error, text, position, encoding);
    return nullptr;
}

} // namespace crypto::xml_dom
