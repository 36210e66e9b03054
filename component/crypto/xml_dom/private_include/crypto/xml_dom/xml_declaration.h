// The declaration "<?xml ... ?>". A field that it lacks is empty.
#pragma once

#include <crypto/xml_dom/xml_node.h>

namespace crypto::xml_dom {

// Keeps three fields of its own beside the value and links that XmlNode holds, and joins the tree
// by overriding that class's virtual calls. Copies go through CopyTo, since XmlNode forbids plain
// copying. Printing to a stream takes the overload that can also fill a string. The accessors hand
// out pointers into the fields, which last only until the field is changed or destroyed.
class XmlDeclaration final : public XmlNode
{
public:
    XmlDeclaration() : XmlNode(XmlNodeType::Declaration) {}
    XmlDeclaration(std::string_view version, std::string_view encoding, std::string_view standalone);
    // The default constructor runs first to set the node type, and CopyTo then fills an object
    // that is already complete.
    XmlDeclaration(const XmlDeclaration& other) : XmlDeclaration() { other.CopyTo(*this); }
    XmlDeclaration& operator=(const XmlDeclaration& other);

    [[nodiscard]] const char* Version() const { return version_.c_str(); }
    [[nodiscard]] const char* Encoding() const { return encoding_.c_str(); }
    [[nodiscard]] const char* Standalone() const { return standalone_.c_str(); }
    void CopyTo(XmlDeclaration& target) const;

    void Print(std::FILE* file, int depth) const override { Print(file, depth, nullptr); }
    // Writes to whichever of `file` and `output` is given.
    void Print(std::FILE* file, int depth, XmlString* output) const;
    const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) override;
    [[nodiscard]] const XmlDeclaration* ToDeclaration() const override { return this; }
    XmlDeclaration* ToDeclaration() override { return this; }
    [[nodiscard]] std::unique_ptr<XmlNode> Clone() const override;
    bool Accept(XmlVisitor& visitor) const override;

private:
    XmlString* FieldNamedAt(const char* text);

    XmlString version_;
    XmlString encoding_;
    XmlString standalone_;
};

} // namespace crypto::xml_dom
