#include <crypto/xml_dom/xml_document.h>
#include <crypto/xml_dom/xml_element.h>
#include <crypto/xml_dom/xml_printer.h>
#include <crypto/xml_dom/xml_text.h>

#include <gtest/gtest.h>

namespace crypto::xml_dom {
namespace {

std::string Compact(const XmlNode& node)
{
    XmlPrinter printer("", "");
    node.Accept(printer);
    return printer.Text().c_str();
}

TEST(XmlTree, LookupsFollowEveryEdit)
{
    XmlElement root("root");
    XmlNode* const first = root.InsertEndChild(XmlElement("a"));
    EXPECT_FALSE(root.FirstChild("b"));
    XmlNode* const second = root.InsertEndChild(XmlElement("b"));
    XmlNode* const third = root.InsertAfterChild(second, XmlElement("a"));
    EXPECT_EQ(root.FirstChild("b"), second);
    EXPECT_EQ(root.FirstChild("a"), first);
    EXPECT_EQ(root.LastChild("a"), third);
    EXPECT_EQ(first->NextSibling("a"), third);
    EXPECT_EQ(third->PreviousSibling("a"), first);

    XmlNode* const text = root.InsertBeforeChild(first, XmlText("a"));
    EXPECT_EQ(root.FirstChild("a"), text);
    EXPECT_EQ(root.FirstChildElement("a"), first);

    first->SetValue("a name too long for the present block");
    EXPECT_EQ(root.FirstChildElement("a"), third);
    EXPECT_TRUE(root.RemoveChild(first));
    XmlNode* const replacement = root.ReplaceChild(text, XmlElement("c"));
    EXPECT_EQ(root.FirstChild("c"), replacement);
    EXPECT_EQ(root.FirstChild("a"), third);
    EXPECT_EQ(Compact(root), "<root><c /><b /><a /></root>");

    EXPECT_FALSE(second->RemoveChild(third));
    EXPECT_FALSE(second->InsertBeforeChild(third, root));
}

TEST(XmlTree, RefusesADocumentAsAChild)
{
    XmlDocument document;
    document.Parse("<a/>");
    EXPECT_FALSE(document.FirstChild()->AdoptLastChild(std::make_unique<XmlDocument>()));
    EXPECT_STREQ(document.ErrorDesc(), "A document can only be the root of a tree.");
    EXPECT_FALSE(document.ReplaceChild(document.FirstChild(), XmlDocument()));
    EXPECT_EQ(Compact(document), "<a />");
}

TEST(XmlTree, AnElementCanBeAssignedItsOwnChild)
{
    XmlDocument document;
    document.Parse("<a x='1'><b z='2' y='3'>t</b></a>");
    *document.FirstChildElement() = *document.FirstChildElement()->FirstChildElement();
    EXPECT_EQ(Compact(document), R"(<b z="2" y="3">t</b>)");
    EXPECT_EQ(document.FirstChild("b")->Location(), (XmlRowColumn{0, 9}));
}

TEST(XmlTree, ConvertsAttributes)
{
    XmlElement element("a");
    element.SetAttribute("n", " +12abc");
    element.SetAttribute("word", "YESterday");
    element.SetAttributeDouble("real", 1234567.0);

    int number = 0;
    double real = 0;
    bool truth = false;
    unsigned count = 1;
    EXPECT_EQ(element.ReadIntAttribute("n", number), XmlQueryResult::Success);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(element.Attribute("real", &real), "1.23457e+06");
    EXPECT_EQ(real, 1234570.0);
    EXPECT_EQ(element.ReadBoolAttribute("word", truth), XmlQueryResult::Success);
    EXPECT_EQ(element.ReadBoolAttribute("n", truth), XmlQueryResult::WrongType);
    EXPECT_TRUE(truth);
    EXPECT_EQ(element.ReadUnsignedAttribute("missing", count), XmlQueryResult::NoAttribute);
    EXPECT_EQ(element.ReadUnsignedAttribute("word", count), XmlQueryResult::WrongType);
    EXPECT_EQ(count, 0U);

    element.SetAttribute("n", -1);
    element.RemoveAttribute("word");
    EXPECT_FALSE(element.Attribute("word"));
    element.FirstAttribute()->SetName("renamed");
    EXPECT_STREQ(element.Attribute("renamed"), "-1");
    EXPECT_EQ(Compact(element), R"(<a renamed="-1" real="1.23457e+06" />)");
}

TEST(XmlString, ReusesABlockOfFittingSizeAndAppendsItself)
{
    for (const auto& [before, after] : {std::pair{27U, 27U}, std::pair{28U, 1U}})
    {
        XmlString text;
        text.reserve(before);
        text = "x";
        EXPECT_EQ(text.capacity(), after);
    }

    XmlString text("abc");
    text += text;
    EXPECT_STREQ(text.c_str(), "abcabc");
    EXPECT_EQ(text.capacity(), 9U);
    EXPECT_EQ(text.find('a', 1), 3U);
}

} // namespace
} // namespace crypto::xml_dom
