#include "text_reading.h"
#include "text_writing.h"

#include <crypto/xml_dom/xml_declaration.h>
#include <crypto/xml_dom/xml_document.h>
#include <crypto/xml_dom/xml_parse_position.h>
#include <crypto/xml_dom/xml_visitor.h>

#include <optional>
#include <string>
#include <utility>

namespace crypto::xml_dom {
namespace {

// In the order of XmlError.
constexpr std::array kErrorTexts{
    "No error",
    "Error",
    "Failed to open file",
    "Memory allocation failed.",
    "Error parsing Element.",
    "Failed to read Element name",
    "Error reading Element value.",
    "Error reading Attributes.",
    "Error: empty tag.",
    "Error reading end tag.",
    "Error parsing Unknown.",
    "Error parsing Comment.",
    "Error parsing Declaration.",
    "Error document empty.",
    "Error null (0) or unexpected EOF found in input stream.",
    "Error parsing CDATA.",
    "Nesting level too deep.",
    "A document can only be the root of a tree.",
};
static_assert(kErrorTexts.size() == static_cast<size_t>(XmlError::DocumentNotAtRoot) + 1);

struct FileCloser
{
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

XmlEncoding DeclaredEncoding(const XmlDeclaration& declaration)
{
    const char* name = declaration.Encoding();
    const bool utf8 = AtEnd(name) || StringEqual(name, "UTF-8", LetterCase::Ignored) ||
                      StringEqual(name, "UTF8", LetterCase::Ignored);
    return utf8 ? XmlEncoding::Utf8 : XmlEncoding::Legacy;
}

// The whole file with CR LF and a lone CR turned into LF (XML 1.0 §2.11).
std::optional<std::string> ReadWithPlainLineEnds(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    int previous = EOF;
    for (int byte = std::getc(file); byte != EOF; previous = std::exchange(byte, std::getc(file)))
    {
        if (byte != '\n' || previous != '\r')
            text += byte == '\r' ? '\n' : static_cast<char>(byte);
    }
    if (std::ferror(file))
        return std::nullopt;
    return text;
}

} // namespace

XmlDocument& XmlDocument::operator=(const XmlDocument& other)
{
    if (this != &other)
    {
        Clear();
        other.CopyTo(*this);
    }
    return *this;
}

const char* XmlDocument::Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    if (!Descend(depth))
        return nullptr;
    ClearError();
    if (AtEnd(text))
        return Fail(XmlError::DocumentEmpty);

    SetLocation(position ? position->Cursor() : XmlRowColumn{0, 0});
    XmlParsePosition ownPosition(text, TabWidth(), Location().row, Location().column);
    if (encoding == XmlEncoding::Undetermined && StringEqual(text, kByteOrderMark))
    {
        encoding = XmlEncoding::Utf8;
        byteOrderMark_ = true;
    }

    text = SkipWhiteSpace(text, encoding);
    if (AtEnd(text))
        return Fail(XmlError::DocumentEmpty);
    return ReadTopLevel(text, ownPosition, encoding, depth);
}

const char* XmlDocument::ReadTopLevel(const char* text, XmlParsePosition& position, XmlEncoding encoding,
                                      uint16_t depth)
{
    bool rootSeen = false;
    while (!AtEnd(text))
    {
        std::unique_ptr<XmlNode> node = Identify(text, encoding);
        if (!node || (node->ToElement() && std::exchange(rootSeen, true)))
            return Fail(XmlError::ParsingUnknown, text, &position, encoding);

        text = node->Parse(text, &position, encoding, depth);
        if (encoding == XmlEncoding::Undetermined && node->ToDeclaration())
            encoding = DeclaredEncoding(*node->ToDeclaration());
        AdoptLastChild(std::move(node));
        text = SkipWhiteSpace(text, encoding);
    }
    return text;
}

bool XmlDocument::LoadFile(XmlEncoding encoding)
{
    return LoadFile(Value(), encoding);
}

bool XmlDocument::LoadFile(const char* fileName, XmlEncoding encoding)
{
    SetValue(fileName);
    const File file(std::fopen(Value(), "rb"));
    return LoadFile(file.get(), encoding);
}

bool XmlDocument::LoadFile(std::FILE* file, XmlEncoding encoding)
{
    if (!file)
    {
        Fail(XmlError::OpeningFile);
        return false;
    }

    Clear();
    SetLocation({});
    if (const std::optional<std::string> text = ReadWithPlainLineEnds(file))
        Parse(text->c_str(), nullptr, encoding, 0);
    else
        Fail(XmlError::OpeningFile);
    return !Error();
}

bool XmlDocument::SaveFile(const char* fileName) const
{
    const File file(std::fopen(fileName, "w"));
    return file && SaveFile(file.get());
}

bool XmlDocument::SaveFile(std::FILE* file) const
{
    if (byteOrderMark_)
        Write(file, kByteOrderMark);
    Print(file, 0);
    // A full disk shows only when the buffer is written out.
    return std::fflush(file) == 0 && !std::ferror(file);
}

const char* XmlDocument::ErrorDesc() const
{
    return Error() ? kErrorTexts.at(static_cast<size_t>(error_)) : "";
}

void XmlDocument::ClearError()
{
    error_ = XmlError::None;
    errorLocation_ = {0, 0};
}

void XmlDocument::SetError(XmlError error, const char* text, XmlParsePosition* position, XmlEncoding encoding)
{
    if (Error())
        return;

    error_ = error;
    errorLocation_ = {};
    if (text && position)
    {
        position->Advance(text, encoding);
        errorLocation_ = position->Cursor();
    }
}

void XmlDocument::CopyTo(XmlDocument& target) const
{
    XmlNode::CopyTo(target);
    target.error_ = error_;
    target.errorLocation_ = errorLocation_;
    target.byteOrderMark_ = byteOrderMark_;
}

void XmlDocument::Print(std::FILE* file, int depth) const
{
    for (const XmlNode* child = FirstChild(); child; child = child->NextSibling())
    {
        child->Print(file, depth);
        Write(file, "\n");
    }
}

std::unique_ptr<XmlNode> XmlDocument::Clone() const
{
    return std::make_unique<XmlDocument>(*this);
}

bool XmlDocument::Accept(XmlVisitor& visitor) const
{
    if (visitor.VisitEnter(*this))
        AcceptChildren(visitor);
    return visitor.VisitExit(*this);
}

} // namespace crypto::xml_dom
