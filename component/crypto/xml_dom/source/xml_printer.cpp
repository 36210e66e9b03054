#include "text_reading.h"

#include <crypto/xml_dom/xml_declaration.h>
#include <crypto/xml_dom/xml_element.h>
#include <crypto/xml_dom/xml_markup.h>
#include <crypto/xml_dom/xml_printer.h>
#include <crypto/xml_dom/xml_text.h>

namespace crypto::xml_dom {

bool XmlPrinter::VisitEnter(const XmlElement& element, const XmlAttribute* firstAttribute)
{
    DoIndent();
    buffer_ += '<';
    buffer_ += element.Value();
    for (const XmlAttribute* attribute = firstAttribute; attribute; attribute = attribute->Next())
    {
        buffer_ += ' ';
        attribute->Print(nullptr, 0, &buffer_);
    }
    buffer_ += element.FirstChild() ? ">" : " />";

    const XmlText* text = element.SoleText();
    simpleText_ = text && !text->CDATA();
    DoLineBreak();
    ++depth_;
    return true;
}

bool XmlPrinter::VisitExit(const XmlElement& element)
{
    --depth_;
    if (element.FirstChild())
    {
        DoIndent();
        simpleText_ = false;
        buffer_ += "</" + element.ValueString() + ">";
        DoLineBreak();
    }
    return true;
}

bool XmlPrinter::Visit(const XmlOtherMarkup& markup)
{
    AppendLine({"<", markup.Value(), ">"});
    return true;
}

bool XmlPrinter::Visit(const XmlComment& comment)
{
    AppendLine({kCommentStart, comment.Value(), kCommentEnd});
    return true;
}

bool XmlPrinter::Visit(const XmlText& text)
{
    if (text.CDATA())
    {
        AppendLine({kCdataStart, text.Value(), kCdataEnd});
    }
    else
    {
        XmlString encoded;
        XmlBase::EncodeString(text.ValueString(), encoded, false);
        AppendLine({encoded});
    }
    return true;
}

bool XmlPrinter::Visit(const XmlDeclaration& declaration)
{
    XmlString text;
    declaration.Print(nullptr, 0, &text);
    AppendLine({text});
    return true;
}

void XmlPrinter::DoIndent()
{
    for (int32_t level = 0; level < depth_ && !simpleText_; ++level)
        buffer_ += indent_;
}

void XmlPrinter::DoLineBreak()
{
    if (!simpleText_)
        buffer_ += lineBreak_;
}

void XmlPrinter::AppendLine(std::initializer_list<std::string_view> texts)
{
    DoIndent();
    for (const std::string_view text : texts)
        buffer_ += text;
    DoLineBreak();
}

} // namespace crypto::xml_dom
