// The markup that is kept as it stands and never interpreted.
#pragma once

#include <crypto/xml_dom/xml_node.h>

namespace crypto::xml_dom {

// The value is the text between "<!--" and "-->".
class XmlComment final : public XmlNode
{
public:
    explicit XmlComment(std::string_view value = {}) : XmlNode(XmlNodeType::Comment, value) {}
    XmlComment(const XmlComment& other) : XmlComment() { other.CopyTo(*this); }
    XmlComment& operator=(const XmlComment& other);

    void CopyTo(XmlComment& target) const { XmlNode::CopyTo(target); }

    void Print(std::FILE* file, int depth) const override;
    const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) override;
    [[nodiscard]] const XmlComment* ToComment() const override { return this; }
    XmlComment* ToComment() override { return this; }
    [[nodiscard]] std::unique_ptr<XmlNode> Clone() const override;
    bool Accept(XmlVisitor& visitor) const override;
};

// A processing instruction or a document type declaration; the value is the text between "<" and ">".
class XmlOtherMarkup final : public XmlNode
{
public:
    XmlOtherMarkup() : XmlNode(XmlNodeType::OtherMarkup) {}

    void CopyTo(XmlOtherMarkup& target) const { XmlNode::CopyTo(target); }

    void Print(std::FILE* file, int depth) const override;
    const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) override;
    [[nodiscard]] const XmlOtherMarkup* ToUnknown() const override { return this; }
    XmlOtherMarkup* ToUnknown() override { return this; }
    [[nodiscard]] std::unique_ptr<XmlNode> Clone() const override;
    bool Accept(XmlVisitor& visitor) const override;
};

} // namespace crypto::xml_dom
