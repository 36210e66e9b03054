#include <crypto/xml_dom/xml_document.h>
#include <crypto/xml_dom/xml_element.h>
#include <crypto/xml_dom/xml_node_ref.h>
#include <crypto/xml_dom/xml_printer.h>
#include <support/command.h>
#include <support/files.h>
#include <support/small_stack.h>

#include <gtest/gtest.h>

namespace crypto::xml_dom {
namespace {

std::string Printed(const XmlNode& node)
{
    XmlPrinter printer;
    node.Accept(printer);
    return printer.Text().c_str();
}

std::string Nested(int levels, std::string_view innermost)
{
    std::string text;
    for (int level = 1; level < levels; ++level)
        text += "<a>";
    text += innermost;
    for (int level = 1; level < levels; ++level)
        text += "</a>";
    return text;
}

TEST(XmlParser, ReadsTheTableOfContentsOfAnArchiver)
{
    XmlDocument document;
    ASSERT_TRUE(document.LoadFile(test::SourcePath("tests/component/crypto/xml_dom/fixtures/toc.xml").c_str()));
    EXPECT_EQ(document.FirstChild()->Type(), XmlNodeType::Declaration);

    const XmlNodeRef file =
        XmlNodeRef(&document).FirstChild("xar").FirstChild("toc").FirstChild("file").Child("file", 0);
    ASSERT_TRUE(file.ToNode());
    EXPECT_STREQ(file.ToNode()->ToElement()->Attribute("id"), "2");
    EXPECT_STREQ(file.ToNode()->FirstChildElement("name")->GetText(), "a & b.txt");
    EXPECT_EQ(file.ToNode()->Location(), (XmlRowColumn{21, 3}));
    EXPECT_STREQ(file.FirstChildElement("data").ChildElement(1).FirstChild().ToNode()->Value(), "20");
    EXPECT_FALSE(file.ChildElement("data", 1).FirstChild().ToNode());
}

TEST(XmlParser, RecordsTheFirstErrorAndItsPlace)
{
    using enum XmlError;
    const struct
    {
        const char* text;
        XmlError error;
        int row;
        int column;
    } cases[] = {
        {"<?xml version='1.0'?><!--c--><?p a>b?><!DOCTYPE a><a b = c/><!-- open", None, 1, 1},
        {nullptr, DocumentEmpty, 0, 0},
        {" \r\n ", DocumentEmpty, 0, 0},
        {"<a/> <b/>", ParsingUnknown, 1, 6},
        {"text<a/>", ParsingUnknown, 1, 1},
        {"<1a/>", ParsingUnknown, 1, 2},
        {"</a>", ParsingUnknown, 1, 2},
        {"<abc", ReadingElementName, 1, 2},
        {"<a  ", ReadingAttributes, 1, 3},
        {"<a b c='1'/>", ReadingAttributes, 1, 6},
        {"<a b=c'd/>", ReadingAttributes, 1, 7},
        {"<a b='1' b='2'/>", ParsingElement, 1, 10},
        {"<a b='&#X41;'/>", ParsingElement, 1, 4},
        {"<a/x>", ParsingEmptyTag, 1, 4},
        {"<a></b>", ReadingEndTag, 1, 4},
        {"<a></ab>", ReadingEndTag, 1, 7},
        {"<a><b/> ", ReadingEndTag, 1, 9},
        {"<a><b/>", ReadingElementValue, 0, 0},
        {"<a>&#12</a>", ReadingElementValue, 0, 0},
        {"<a><!-- open", ReadingElementValue, 0, 0},
        {"<a><![CDATA[open", ReadingElementValue, 0, 0},
        {"\xEF\xBB\xBF<a>\xE2\x82", ReadingElementValue, 0, 0},
        {"<?xml version='1.0'", ParsingDeclaration, 0, 0},
        {"<?xml version?><a/>", ParsingDeclaration, 0, 0},
        {"<a>\r\n\n\r\r \n \t</b>", ReadingEndTag, 5, 5},
        {"\xEF\xBB\xBF<a>\xE2\x82\xAC</b>", ReadingEndTag, 1, 5},
        {"<a>\xE2\x82\xAC</b>", ReadingEndTag, 1, 7},
    };
    for (const auto& [text, error, row, column] : cases)
    {
        SCOPED_TRACE(text ? text : "null");
        XmlDocument document;
        document.Parse(text);
        EXPECT_EQ(document.ErrorId(), error);
        EXPECT_EQ(document.ErrorRow(), row);
        EXPECT_EQ(document.ErrorCol(), column);
    }
}

TEST(XmlParser, DecodesValues)
{
    const struct
    {
        std::string prologue;
        std::string raw;
        const char* asText;
        const char* asAttribute;
    } cases[] = {
        {"", "  x   y\t", "x   y", "x y"},
        {"", "&#32;x&#x20; y", " x  y", " x  y"},
        {"", "&lt;&gt;&amp;&quot;&apos;a&b", "<>&\"'ab", "<>&\"'ab"},
        {"<?xml?>", "&#xe9;&#8364;&#x1F600;&#x200000;", "é€😀", "é€😀"},
        {"<?xml encoding='ISO-8859-1'?>", "&#x141;", "A", "A"},
    };
    for (const auto& [prologue, raw, asText, asAttribute] : cases)
    {
        XmlDocument document;
        document.Parse((prologue + "<a b='" + raw + "'>" + raw + "</a>").c_str());
        ASSERT_FALSE(document.Error()) << raw;
        EXPECT_STREQ(document.FirstChildElement()->GetText(), asText);
        EXPECT_STREQ(document.FirstChildElement()->Attribute("b"), asAttribute);
    }
}

TEST(XmlParser, BoundsTheNestingWithinASmallStack)
{
    // Elements and their content each take a level.
    constexpr int kDeepest = XmlBase::kMaxDepth / 2;
    test::RunOnSmallStack([] {
        XmlDocument deepest;
        deepest.Parse(Nested(kDeepest, "<a/>").c_str());
        EXPECT_FALSE(deepest.Error());
        EXPECT_EQ(Printed(*deepest.Clone()), Printed(deepest));

        for (const std::string& text :
             {Nested(kDeepest + 1, "<a/>"), Nested(kDeepest, "<a b='c'/>"), Nested(kDeepest, "<a></a>")})
        {
            XmlDocument document;
            document.Parse(text.c_str());
            EXPECT_STREQ(document.ErrorDesc(), "Nesting level too deep.");
        }
    });
}

TEST(XmlParser, FindsARepeatAmongVeryManyAttributes)
{
    std::string text = "<a";
    for (int index = 0; index < 100'000; ++index)
        text += " n" + std::to_string(index) + "='v'";

    XmlDocument document;
    document.Parse((text + " n777='again'/>").c_str());
    EXPECT_EQ(document.ErrorId(), XmlError::ParsingElement);
    EXPECT_EQ(document.ErrorCol(), static_cast<int>(text.size()) + 2);
    EXPECT_STREQ(document.FirstChildElement()->Attribute("n99999"), "v");
}

TEST(XmlParser, LoadsFiles)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "lines.xml", "<a>1\r\n2\r3\n\r4</a>");
    test::WriteFile(folder / "empty.xml", "");

    XmlDocument document(folder / "lines.xml");
    ASSERT_TRUE(document.LoadFile());
    EXPECT_STREQ(document.FirstChildElement()->GetText(), "1\n2\n3\n\n4");
    EXPECT_FALSE(document.LoadFile((folder / "missing.xml").c_str()));
    EXPECT_STREQ(document.ErrorDesc(), "Failed to open file");
    EXPECT_FALSE(document.LoadFile((folder / "empty.xml").c_str()));
    EXPECT_EQ(document.ErrorId(), XmlError::DocumentEmpty);
    EXPECT_FALSE(document.FirstChild());
}

TEST(XmlOutput, IsWellFormedAndReadsBackEqual)
{
    XmlDocument document;
    document.Parse("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><!DOCTYPE a><a q='\"x&#32; y'>"
                   "<!--note--><b>é&#9;&lt;</b><c/>tail<d><![CDATA[<&>]]></d></a>");
    ASSERT_FALSE(document.Error());
    EXPECT_EQ(Printed(document), R"(<?xml version="1.0" encoding="UTF-8" ?>
<!DOCTYPE a>
<a q='&quot;x&#x20;&#x20;y'>
    <!--note-->
    <b>é&#x09;&lt;</b>
    <c />
    tail
    <d>
        <![CDATA[<&>]]>
    </d>
</a>
)");

    const test::TempFolder folder;
    test::WriteFile(folder / "printed.xml", Printed(document));
    ASSERT_TRUE(document.SaveFile((folder / "saved.xml").c_str()));
    EXPECT_TRUE(test::ReadText(folder / "saved.xml").starts_with("\xEF\xBB\xBF<?xml "));
    for (const std::string& path : {folder / "printed.xml", folder / "saved.xml"})
    {
        EXPECT_EQ(test::RunShell("xmllint --noout " + path).status, 0);
        XmlDocument reread;
        ASSERT_TRUE(reread.LoadFile(path.c_str()));
        EXPECT_EQ(Printed(reread), Printed(document));
    }
    EXPECT_FALSE(document.SaveFile("/dev/full"));
}

TEST(XmlOutput, PassesOnlyWellFormedReferencesThrough)
{
    XmlString output;
    XmlBase::EncodeString("&#xE9; &amp; &#x<b/>; &#x; &#x41", output, false);
    EXPECT_STREQ(output.c_str(), "&#xE9; &amp;amp; &amp;#x&lt;b/&gt;; &amp;#x; &amp;#x41");
}

} // namespace
} // namespace crypto::xml_dom
