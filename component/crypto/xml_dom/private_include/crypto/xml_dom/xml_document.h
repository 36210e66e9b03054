// The root of an XML tree, which parses, loads and saves it and keeps the first error.
//
//     XmlDocument document;
//     document.Parse(text);
//     if (document.Error()) ...
#pragma once

#include <crypto/xml_dom/xml_node.h>

namespace crypto::xml_dom {

class XmlDocument final : public XmlNode
{
public:
    explicit XmlDocument(std::string_view fileName = {}) : XmlNode(XmlNodeType::Document, fileName) {}
    XmlDocument(const XmlDocument& other) : XmlDocument() { other.CopyTo(*this); }
    XmlDocument& operator=(const XmlDocument& other);

    // Appends to the children that the document has. After an error the tree holds what was read before it.
    void Parse(const char* text) { Parse(text, nullptr, XmlEncoding::Undetermined, 0); }
    const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) override;

    // These replace the children, and read every kind of line end as LF. Without a name the document's value is used.
    bool LoadFile(XmlEncoding encoding = XmlEncoding::Undetermined);
    bool LoadFile(const char* fileName, XmlEncoding encoding = XmlEncoding::Undetermined);
    bool LoadFile(std::FILE* file, XmlEncoding encoding = XmlEncoding::Undetermined);

    [[nodiscard]] bool SaveFile() const { return SaveFile(Value()); }
    [[nodiscard]] bool SaveFile(const char* fileName) const;
    [[nodiscard]] bool SaveFile(std::FILE* file) const;

    [[nodiscard]] bool Error() const { return error_ != XmlError::None; }
    [[nodiscard]] XmlError ErrorId() const { return error_; }
    // Empty without an error.
    [[nodiscard]] const char* ErrorDesc() const;
    // Counted from 1; 0 for an error that has no place in the text.
    [[nodiscard]] int32_t ErrorRow() const { return errorLocation_.row + 1; }
    [[nodiscard]] int32_t ErrorCol() const { return errorLocation_.column + 1; }
    void ClearError();
    // Does nothing when an error is recorded already: the innermost failure is the one that explains.
    void SetError(XmlError error, const char* text, XmlParsePosition* position, XmlEncoding encoding);

    [[nodiscard]] int32_t TabWidth() const { return kTabWidth; }
    void CopyTo(XmlDocument& target) const;

    void Print(std::FILE* file, int depth) const override;
    [[nodiscard]] const XmlDocument* ToDocument() const override { return this; }
    XmlDocument* ToDocument() override { return this; }
    [[nodiscard]] std::unique_ptr<XmlNode> Clone() const override;
    bool Accept(XmlVisitor& visitor) const override;

private:
    static constexpr int32_t kTabWidth = 4;

    const char* ReadTopLevel(const char* text, XmlParsePosition& position, XmlEncoding encoding, uint16_t depth);

    XmlError error_ = XmlError::None;
    XmlRowColumn errorLocation_{0, 0};
    bool byteOrderMark_ = false;
};

} // namespace crypto::xml_dom
