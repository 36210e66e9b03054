// What nodes and attributes have in common: a place in the text, and the way they are read and written.
#pragma once

#include <crypto/xml_dom/xml_string.h>

#include <cstdint>
#include <cstdio>

namespace crypto::xml_dom {

class XmlDocument;
class XmlParsePosition;

enum class XmlEncoding : uint32_t
{
    Undetermined, // until a byte-order mark or a declaration decides, read like Legacy
    Utf8,
    Legacy, // one byte is one character
};

enum class XmlError : uint32_t
{
    None,
    Generic,
    OpeningFile,
    OutOfMemory,
    ParsingElement,
    ReadingElementName,
    ReadingElementValue,
    ReadingAttributes,
    ParsingEmptyTag,
    ReadingEndTag,
    ParsingUnknown,
    ParsingComment,
    ParsingDeclaration,
    DocumentEmpty,
    EmbeddedNull,
    ParsingCdata,
    NestingTooDeep,
    DocumentNotAtRoot,
};

// Zero-based; -1 where no place is known.
struct XmlRowColumn
{
    int32_t row = -1;
    int32_t column = -1;

    bool operator==(const XmlRowColumn&) const = default;
};

class XmlBase
{
public:
    // Bounds the recursion of a parse, and of every walk over the tree that it makes, so that they fit in a quarter of
    // a host thread's stack. Each level of elements takes two: the element and its content. Real documents nest fewer
    // than twenty levels, and an archiver's table of contents one for each folder of a path, with a few around them.
    static constexpr uint16_t kMaxDepth = 512;

    virtual ~XmlBase() = default;

    virtual void Print(std::FILE* file, int depth) const = 0;

    // Reads this object from NUL-terminated text and returns the position after it. Failures are recorded in the
    // document and give null, but so does a text that ends right after the object: judge by XmlDocument::Error.
    virtual const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) = 0;

    [[nodiscard]] XmlRowColumn Location() const { return location_; }
    [[nodiscard]] void* UserData() const { return userData_; }
    void SetUserData(void* userData) { userData_ = userData; }

    // Appends `text` to `output` in the form it takes in character data and attribute values.
    static void EncodeString(std::string_view text, XmlString& output, bool encodeSpaces);

protected:
    XmlBase() = default;
    XmlBase(const XmlBase&) = default;
    XmlBase& operator=(const XmlBase&) = default;

    void SetLocation(XmlRowColumn location) { location_ = location; }

    // Counts one more level of recursion; false, with the error recorded, beyond kMaxDepth.
    bool Descend(uint16_t& depth);
    // Takes the location of this object from the place where its text begins.
    void Locate(const char* text, XmlParsePosition* position, XmlEncoding encoding);
    // Records the error and gives the result of a failed parse.
    const char* Fail(XmlError error, const char* text = nullptr, XmlParsePosition* position = nullptr,
                     XmlEncoding encoding = XmlEncoding::Undetermined);

private:
    virtual XmlDocument* ErrorReceiver() = 0;

    XmlRowColumn location_;
    void* userData_ = nullptr;
};

} // namespace crypto::xml_dom
