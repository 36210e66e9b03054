// A visitor that writes a tree into a string, one node a line.
#pragma once

#include <crypto/xml_dom/xml_string.h>
#include <crypto/xml_dom/xml_visitor.h>

#include <initializer_list>

namespace crypto::xml_dom {

class XmlPrinter final : public XmlVisitor
{
public:
    explicit XmlPrinter(std::string_view indent = "    ", std::string_view lineBreak = "\n")
        : indent_(indent), lineBreak_(lineBreak)
    {}

    // All that was visited so far.
    [[nodiscard]] const XmlString& Text() const { return buffer_; }

    bool VisitEnter(const XmlElement& element, const XmlAttribute* firstAttribute) override;
    bool VisitEnter(const XmlDocument& /*document*/) override { return true; }
    bool VisitExit(const XmlElement& element) override;
    bool VisitExit(const XmlDocument& /*document*/) override { return true; }
    bool Visit(const XmlOtherMarkup& markup) override;
    bool Visit(const XmlComment& comment) override;
    bool Visit(const XmlText& text) override;
    bool Visit(const XmlDeclaration& declaration) override;

private:
    void DoIndent();
    void DoLineBreak();
    void AppendLine(std::initializer_list<std::string_view> texts);

    int32_t depth_ = 0;
    bool simpleText_ = false; // the open element holds one plain text, which shares a line with both tags
    XmlString buffer_;
    XmlString indent_;
    XmlString lineBreak_;
};

} // namespace crypto::xml_dom
