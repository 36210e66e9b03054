// Character data, decoded and without the whitespace around it, or the raw content of a CDATA section.
#pragma once

#include <crypto/xml_dom/xml_node.h>

namespace crypto::xml_dom {

class XmlText final : public XmlNode
{
public:
    explicit XmlText(std::string_view value = {}) : XmlNode(XmlNodeType::Text, value) {}

    [[nodiscard]] bool CDATA() const { return cdata_; }
    void SetCDATA(bool cdata) { cdata_ = cdata; }
    // Whether the value is nothing but whitespace.
    [[nodiscard]] bool Blank() const;
    void CopyTo(XmlText& target) const;

    void Print(std::FILE* file, int depth) const override;
    const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) override;
    [[nodiscard]] const XmlText* ToText() const override { return this; }
    XmlText* ToText() override { return this; }
    [[nodiscard]] std::unique_ptr<XmlNode> Clone() const override;
    bool Accept(XmlVisitor& visitor) const override;

private:
    bool cdata_ = false;
};

} // namespace crypto::xml_dom
