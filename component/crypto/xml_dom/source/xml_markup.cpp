#include "text_reading.h"
#include "text_writing.h"

#include <crypto/xml_dom/xml_markup.h>
#include <crypto/xml_dom/xml_visitor.h>

namespace crypto::xml_dom {

XmlComment& XmlComment::operator=(const XmlComment& other)
{
    if (this != &other)
    {
        Clear();
        other.CopyTo(*this);
    }
    return *this;
}

void XmlComment::Print(std::FILE* file, int depth) const
{
    WriteIndent(file, depth);
    Write(file, kCommentStart, Value(), kCommentEnd);
}

const char* XmlComment::Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    if (!Descend(depth))
        return nullptr;
    EditValue().clear();
    text = SkipWhiteSpace(text, encoding);
    if (AtEnd(text))
        return nullptr;
    Locate(text, position, encoding);

    if (!StringEqual(text, kCommentStart))
        return Fail(XmlError::ParsingComment, text, position, encoding);
    return ReadVerbatim(text + kCommentStart.size(), EditValue(), kCommentEnd);
}

std::unique_ptr<XmlNode> XmlComment::Clone() const
{
    return std::make_unique<XmlComment>(*this);
}

bool XmlComment::Accept(XmlVisitor& visitor) const
{
    return visitor.Visit(*this);
}

void XmlOtherMarkup::Print(std::FILE* file, int depth) const
{
    WriteIndent(file, depth);
    Write(file, "<", Value(), ">");
}

const char* XmlOtherMarkup::Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    if (!Descend(depth))
        return nullptr;
    text = SkipWhiteSpace(text, encoding);
    Locate(text, position, encoding);
    if (!StringEqual(text, "<"))
        return Fail(XmlError::ParsingUnknown, text, position, encoding);

    const char* const start = text + 1;
    if (*start != '?' && *start != '!')
        return Fail(XmlError::ParsingUnknown, start, position, encoding);

    // A processing instruction may hold ">": only "?>" ends it, and the opening "?" does not count for that.
    const auto closes = [&](const char* at) {
        return *at == '>' && (*start == '!' || (at - 1 != start && at[-1] == '?'));
    };
    const char* end = start + 1;
    while (!AtEnd(end) && !closes(end))
        ++end;
    SetValue(std::string_view(start, end));
    return AtEnd(end) ? end : end + 1;
}

std::unique_ptr<XmlNode> XmlOtherMarkup::Clone() const
{
    auto clone = std::make_unique<XmlOtherMarkup>();
    CopyTo(*clone);
    return clone;
}

bool XmlOtherMarkup::Accept(XmlVisitor& visitor) const
{
    return visitor.Visit(*this);
}

} // namespace crypto::xml_dom
