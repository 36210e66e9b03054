#include "text_reading.h"
#include "text_writing.h"

#include <crypto/xml_dom/xml_text.h>
#include <crypto/xml_dom/xml_visitor.h>

#include <algorithm>

namespace crypto::xml_dom {

bool XmlText::Blank() const
{
    const std::string_view value = ValueString();
    return std::all_of(value.begin(), value.end(), IsWhiteSpace);
}

void XmlText::CopyTo(XmlText& target) const
{
    XmlNode::CopyTo(target);
    target.cdata_ = cdata_;
}

void XmlText::Print(std::FILE* file, int depth) const
{
    if (cdata_)
    {
        Write(file, "\n");
        WriteIndent(file, depth);
        Write(file, kCdataStart, Value(), kCdataEnd, "\n");
    }
    else
    {
        XmlString encoded;
        EncodeString(ValueString(), encoded, false);
        Write(file, encoded);
    }
}

const char* XmlText::Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    EditValue().clear();
    if (!Descend(depth))
        return nullptr;
    Locate(text, position, encoding);

    if (StringEqual(text, kCdataStart))
    {
        cdata_ = true;
        text = ReadVerbatim(text + kCdataStart.size(), EditValue(), kCdataEnd);
        return AtEnd(text) ? nullptr : text;
    }
    if (cdata_)
        return Fail(XmlError::ParsingCdata, text, position, encoding);

    // The "<" belongs to what follows.
    text = ReadText(text, EditValue(), '<', InnerSpace::Kept, encoding);
    return text ? text - 1 : nullptr;
}

std::unique_ptr<XmlNode> XmlText::Clone() const
{
    auto clone = std::make_unique<XmlText>();
    CopyTo(*clone);
    return clone;
}

bool XmlText::Accept(XmlVisitor& visitor) const
{
    return visitor.Visit(*this);
}

} // namespace crypto::xml_dom
