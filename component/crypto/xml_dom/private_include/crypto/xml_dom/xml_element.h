// An element: a tag name, attributes and content.
#pragma once

#include <crypto/xml_dom/xml_attribute.h>
#include <crypto/xml_dom/xml_node.h>

namespace crypto::xml_dom {

class XmlElement final : public XmlNode
{
public:
    explicit XmlElement(std::string_view name = {}) : XmlNode(XmlNodeType::Element, name) {}
    XmlElement(const XmlElement& other) : XmlElement() { other.CopyTo(*this); }
    XmlElement& operator=(const XmlElement& other);

    // The decoded value, or null. A number is stored when the value begins with one.
    [[nodiscard]] const char* Attribute(std::string_view name) const;
    const char* Attribute(std::string_view name, int* number) const;
    const char* Attribute(std::string_view name, double* number) const;
    [[nodiscard]] XmlAttribute* FirstAttribute() const { return attributes_.First(); }

    XmlQueryResult ReadIntAttribute(std::string_view name, int& value) const;
    // Stores 0 for a value that is no number.
    XmlQueryResult ReadUnsignedAttribute(std::string_view name, unsigned& value) const;
    // Goes by the start of the value, in either case: "true", "yes", "1" or "false", "no", "0".
    XmlQueryResult ReadBoolAttribute(std::string_view name, bool& value) const;
    XmlQueryResult ReadDoubleAttribute(std::string_view name, double& value) const;

    void SetAttribute(std::string_view name, std::string_view value);
    void SetAttribute(std::string_view name, int value);
    void SetAttributeDouble(std::string_view name, double value);
    void RemoveAttribute(std::string_view name);

    // The value of the first child if that is a text, otherwise null.
    [[nodiscard]] const char* GetText() const;
    // The only child if that is a text, otherwise null.
    [[nodiscard]] const XmlText* SoleText() const;
    // Deletes the children and the attributes.
    void ClearContent();
    void CopyTo(XmlElement& target) const;

    void Print(std::FILE* file, int depth) const override;
    const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) override;
    [[nodiscard]] const XmlElement* ToElement() const override { return this; }
    XmlElement* ToElement() override { return this; }
    [[nodiscard]] std::unique_ptr<XmlNode> Clone() const override;
    bool Accept(XmlVisitor& visitor) const override;

private:
    const char* ReadAttributes(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth);
    const char* ReadValue(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth);
    const char* ReadEndTag(const char* text, XmlParsePosition* position, XmlEncoding encoding);

    XmlAttributeSet attributes_;
};

} // namespace crypto::xml_dom
