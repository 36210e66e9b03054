#include "text_reading.h"
#include "text_writing.h"

#include <crypto/xml_dom/xml_attribute.h>
#include <crypto/xml_dom/xml_declaration.h>
#include <crypto/xml_dom/xml_visitor.h>

namespace crypto::xml_dom {
namespace {

constexpr std::string_view kVersion = "version";
constexpr std::string_view kEncoding = "encoding";
constexpr std::string_view kStandalone = "standalone";

void AppendField(XmlString& output, std::string_view name, const XmlString& value)
{
    if (value.empty())
        return;
    output += name;
    output += "=\"" + value + "\" ";
}

const char* SkipWord(const char* text)
{
    while (!AtEnd(text) && *text != '>' && !IsWhiteSpace(*text))
        ++text;
    return text;
}

} // namespace

XmlDeclaration::XmlDeclaration(std::string_view version, std::string_view encoding, std::string_view standalone)
    : XmlNode(XmlNodeType::Declaration), version_(version), encoding_(encoding), standalone_(standalone)
{}

XmlDeclaration& XmlDeclaration::operator=(const XmlDeclaration& other)
{
    if (this != &other)
    {
        Clear();
        other.CopyTo(*this);
    }
    return *this;
}

void XmlDeclaration::CopyTo(XmlDeclaration& target) const
{
    XmlNode::CopyTo(target);
    target.version_ = version_;
    target.encoding_ = encoding_;
    target.standalone_ = standalone_;
}

void XmlDeclaration::Print(std::FILE* file, int /*depth*/, XmlString* output) const
{
    XmlString text("<?xml ");
    AppendField(text, kVersion, version_);
    AppendField(text, kEncoding, encoding_);
    AppendField(text, kStandalone, standalone_);
    text += "?>";

    if (file)
        Write(file, text);
    if (output)
        *output += text;
}

const char* XmlDeclaration::Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    if (!Descend(depth))
        return nullptr;
    text = SkipWhiteSpace(text, encoding);
    if (!StringEqual(text, kDeclarationStart, LetterCase::Ignored))
        return Fail(XmlError::ParsingDeclaration);
    Locate(text, position, encoding);

    version_.clear();
    encoding_.clear();
    standalone_.clear();
    text += kDeclarationStart.size();
    while (!AtEnd(text) && *text != '>')
    {
        text = SkipWhiteSpace(text, encoding);
        if (XmlString* field = FieldNamedAt(text))
        {
            XmlAttribute attribute;
            text = attribute.Parse(text, position, encoding, depth);
            *field = attribute.ValueString();
        }
        else
        {
            text = SkipWord(text);
        }
    }
    return AtEnd(text) ? Fail(XmlError::ParsingDeclaration) : text + 1;
}

XmlString* XmlDeclaration::FieldNamedAt(const char* text)
{
    if (StringEqual(text, kVersion, LetterCase::Ignored))
        return &version_;
    if (StringEqual(text, kEncoding, LetterCase::Ignored))
        return &encoding_;
    if (StringEqual(text, kStandalone, LetterCase::Ignored))
        return &standalone_;
    return nullptr;
}

std::unique_ptr<XmlNode> XmlDeclaration::Clone() const
{
    return std::make_unique<XmlDeclaration>(*this);
}

bool XmlDeclaration::Accept(XmlVisitor& visitor) const
{
    return visitor.Visit(*this);
}

} // namespace crypto::xml_dom
