#include "text_reading.h"
#include "text_writing.h"

#include <crypto/xml_dom/xml_element.h>
#include <crypto/xml_dom/xml_text.h>
#include <crypto/xml_dom/xml_visitor.h>

#include <utility>

namespace crypto::xml_dom {

XmlElement& XmlElement::operator=(const XmlElement& other)
{
    // `other` may be this element or one of its descendants.
    const XmlElement copy(other); // NOLINT(performance-unnecessary-copy-initialization)
    ClearContent();
    copy.CopyTo(*this);
    return *this;
}

const char* XmlElement::Attribute(std::string_view name) const
{
    const XmlAttribute* attribute = attributes_.Find(name);
    return attribute ? attribute->Value() : nullptr;
}

const char* XmlElement::Attribute(std::string_view name, int* number) const
{
    if (number)
        ReadIntAttribute(name, *number);
    return Attribute(name);
}

const char* XmlElement::Attribute(std::string_view name, double* number) const
{
    if (number)
        ReadDoubleAttribute(name, *number);
    return Attribute(name);
}

XmlQueryResult XmlElement::ReadIntAttribute(std::string_view name, int& value) const
{
    const XmlAttribute* attribute = attributes_.Find(name);
    return attribute ? attribute->ReadIntValue(value) : XmlQueryResult::NoAttribute;
}

XmlQueryResult XmlElement::ReadUnsignedAttribute(std::string_view name, unsigned& value) const
{
    int number = 0;
    const XmlQueryResult result = ReadIntAttribute(name, number);
    if (result != XmlQueryResult::NoAttribute)
        value = static_cast<unsigned>(number);
    return result;
}

XmlQueryResult XmlElement::ReadBoolAttribute(std::string_view name, bool& value) const
{
    static constexpr std::array<std::pair<std::string_view, bool>, 6> kWords{
        {{"true", true}, {"yes", true}, {"1", true}, {"false", false}, {"no", false}, {"0", false}}};

    const char* text = Attribute(name);
    if (!text)
        return XmlQueryResult::NoAttribute;
    for (const auto& [word, meaning] : kWords)
    {
        if (StringEqual(text, word, LetterCase::Ignored))
        {
            value = meaning;
            return XmlQueryResult::Success;
        }
    }
    return XmlQueryResult::WrongType;
}

XmlQueryResult XmlElement::ReadDoubleAttribute(std::string_view name, double& value) const
{
    const XmlAttribute* attribute = attributes_.Find(name);
    return attribute ? attribute->ReadDoubleValue(value) : XmlQueryResult::NoAttribute;
}

void XmlElement::SetAttribute(std::string_view name, std::string_view value)
{
    attributes_.FindOrCreate(name).SetValue(value);
}

void XmlElement::SetAttribute(std::string_view name, int value)
{
    attributes_.FindOrCreate(name).SetIntValue(value);
}

void XmlElement::SetAttributeDouble(std::string_view name, double value)
{
    attributes_.FindOrCreate(name).SetDoubleValue(value);
}

void XmlElement::RemoveAttribute(std::string_view name)
{
    attributes_.Remove(attributes_.Find(name));
}

const char* XmlElement::GetText() const
{
    const XmlNode* child = FirstChild();
    return child && child->ToText() ? child->Value() : nullptr;
}

const XmlText* XmlElement::SoleText() const
{
    return FirstChild() && FirstChild() == LastChild() ? FirstChild()->ToText() : nullptr;
}

void XmlElement::ClearContent()
{
    Clear();
    attributes_.Clear();
}

void XmlElement::CopyTo(XmlElement& target) const
{
    XmlNode::CopyTo(target);
    for (const XmlAttribute* attribute = FirstAttribute(); attribute; attribute = attribute->Next())
        target.SetAttribute(attribute->Name(), attribute->ValueString());
}

std::unique_ptr<XmlNode> XmlElement::Clone() const
{
    return std::make_unique<XmlElement>(*this);
}

bool XmlElement::Accept(XmlVisitor& visitor) const
{
    if (visitor.VisitEnter(*this, FirstAttribute()))
        AcceptChildren(visitor);
    return visitor.VisitExit(*this);
}

void XmlElement::Print(std::FILE* file, int depth) const
{
    WriteIndent(file, depth);
    Write(file, "<", Value());
    for (const XmlAttribute* attribute = FirstAttribute(); attribute; attribute = attribute->Next())
    {
        Write(file, " ");
        attribute->Print(file, depth);
    }
    if (!FirstChild())
    {
        Write(file, " />");
        return;
    }

    Write(file, ">");
    for (const XmlNode* child = FirstChild(); child; child = child->NextSibling())
    {
        if (!child->ToText())
            Write(file, "\n");
        child->Print(file, depth + 1);
    }
    if (!SoleText())
    {
        Write(file, "\n");
        WriteIndent(file, depth);
    }
    Write(file, kEndTagStart, Value(), ">");
}

const char* XmlElement::Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    if (!Descend(depth))
        return nullptr;
    text = SkipWhiteSpace(text, encoding);
    if (AtEnd(text))
        return Fail(XmlError::ParsingElement);
    Locate(text, position, encoding);
    if (*text != '<')
        return Fail(XmlError::ParsingElement, text, position, encoding);

    const char* const name = SkipWhiteSpace(text + 1, encoding);
    text = ReadName(name, EditValue());
    if (AtEnd(text))
        return Fail(XmlError::ReadingElementName, name, position, encoding);

    text = ReadAttributes(text, position, encoding, depth);
    if (!text)
        return nullptr;
    if (*text == '>')
        return ReadEndTag(ReadValue(text + 1, position, encoding, depth), position, encoding);
    return text[1] == '>' ? text + 2 : Fail(XmlError::ParsingEmptyTag, text + 1, position, encoding);
}

// Returns the position of the "/" or ">" that ends the start tag.
const char* XmlElement::ReadAttributes(const char* text, XmlParsePosition* position, XmlEncoding encoding,
                                       uint16_t depth)
{
    for (;;)
    {
        const char* const start = SkipWhiteSpace(text, encoding);
        if (AtEnd(start))
            return Fail(XmlError::ReadingAttributes, text, position, encoding);
        if (*start == '/' || *start == '>')
            return start;

        auto attribute = std::make_unique<XmlAttribute>();
        attribute->SetDocument(this);
        text = attribute->Parse(start, position, encoding, depth);
        if (AtEnd(text) || attributes_.Find(attribute->Name()))
            return Fail(XmlError::ParsingElement, start, position, encoding);
        attributes_.Add(std::move(attribute));
    }
}

// Returns the position where the end tag should stand.
const char* XmlElement::ReadValue(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    if (!Descend(depth))
        return nullptr;

    text = SkipWhiteSpace(text, encoding);
    while (!AtEnd(text) && !StringEqual(text, kEndTagStart))
    {
        std::unique_ptr<XmlNode> child = *text == '<' ? Identify(text, encoding) : MakeUnlinkedChild<XmlText>();
        text = SkipWhiteSpace(child->Parse(text, position, encoding, depth), encoding);

        const XmlText* characters = child->ToText();
        if (!characters || characters->CDATA() || !characters->Blank())
            AdoptLastChild(std::move(child));
    }
    return text ? text : Fail(XmlError::ReadingElementValue);
}

const char* XmlElement::ReadEndTag(const char* text, XmlParsePosition* position, XmlEncoding encoding)
{
    if (!StringEqual(text, kEndTagStart) || !StringEqual(text + kEndTagStart.size(), ValueString()))
        return Fail(XmlError::ReadingEndTag, text, position, encoding);

    text = SkipWhiteSpace(text + kEndTagStart.size() + ValueString().size(), encoding);
    return StringEqual(text, ">") ? text + 1 : Fail(XmlError::ReadingEndTag, text, position, encoding);
}

} // namespace crypto::xml_dom
