/*
 * Loads XML text from memory through the storage factory and checks what the resulting tree
 * reports. Both tests go through Load, which gives a null pointer when the text is refused, so a
 * test of refusal only has to look at the pointer.
 */
#include <gtest/gtest.h>
#include <host/streams.h>
#include <host/xml_storage.h>

namespace host {
namespace {

vyr::intrusive_ptr<vyr::IXmlStorage> Load(std::string_view text)
{
    vyr::intrusive_ptr<vyr::IXmlStorage> root;
    const vyr::result_t result =
        CreateXmlStorageFactory()->LoadStorage(OpenMemory(vyr::AsBytes(text)).get(), true, root.put());
    EXPECT_EQ(result == vyr::sOK, root != nullptr);
    return root;
}

TEST(XmlStorage, CountsOnlyElementsAndNamesThemWithTheirPrefix)
{
    const auto root = Load("<a xmlns:p='urn:p'>text<!-- comment --><?target?><p:Block/></a>");
    ASSERT_TRUE(root);
    std::uint32_t count = 0;
    EXPECT_EQ(root->GetChildCount(&count), vyr::sOK);
    EXPECT_EQ(count, 1u);

    vyr::intrusive_ptr<vyr::IXmlStorage> child;
    ASSERT_EQ(root->GetChild(0, child.put()), vyr::sOK);
    // sizeof counts the terminator: 7 characters and a zero make 8, so a capacity of 7 is refused
    // and 8 is just enough.
    char name[sizeof("p:Block")] = {};
    std::uint32_t capacity = sizeof(name) - 1;
    EXPECT_EQ(child->GetName(name, &capacity), vyr::errBufferTooSmall);
    capacity = sizeof(name);
    EXPECT_EQ(child->GetName(name, &capacity), vyr::sOK);
    EXPECT_STREQ(name, "p:Block");
}

TEST(XmlStorage, RefusesDocumentTypesAndMalformedText)
{
    for (const char* text : {"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>",
                             "<!DOCTYPE a SYSTEM 'http://127.0.0.1:1/a.dtd'><a/>", "<a>", "text"})
        EXPECT_FALSE(Load(text)) << text;
}

} // namespace
} // namespace host
