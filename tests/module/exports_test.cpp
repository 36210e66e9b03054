/*
 * Loads the built crypto library at run time and drives it through the two functions it exports,
 * one creating objects by class id and one telling whether the module may go. The fixture looks
 * both up by name before each test. The tests then compare the unload answer with the objects
 * still alive, which must be released before Unload because their code lies in the library.
 */
#include <crypto/hash/hash_calculator.h>
#include <os/module.h>
#include <support/command.h>
#include <support/files.h>
#include <support/test_host.h>
#include <vyr/query_interface.h>

#include <gtest/gtest.h>

namespace crypto {
namespace {

class Module : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(library.Load(path), os::Error::None);
        create = reinterpret_cast<vyr::CreateObjectFunction*>(library.Find(vyr::kCreateObjectExport));
        canUnload = reinterpret_cast<vyr::CanUnloadModuleFunction*>(library.Find(vyr::kCanUnloadModuleExport));
        // A fatal failure in SetUp keeps the test body from running, so the tests call both
        // pointers unchecked.
        ASSERT_TRUE(create && canUnload);
    }

    const std::string path = test::BuildPath("lib/libvyr_crypto.so");
    test::TestHost host;
    os::Library library;
    vyr::CreateObjectFunction* create = nullptr;
    vyr::CanUnloadModuleFunction* canUnload = nullptr;
};

TEST_F(Module, ExportsItsTwoFunctionsAlone)
{
    // nm sorts by name, hence the order expected; one more exported symbol would add a line and
    // fail the comparison.
    EXPECT_EQ(test::RunShell("nm -D --defined-only --just-symbols '" + path + "'").output,
              "vyrCanUnloadModule\nvyrCreateObject\n");
}

TEST_F(Module, AnUnknownClassLeavesThePointerAlone)
{
    for (const vyr::clsid_t classId : {0u, 0xBAD1BAD1u, UINT32_MAX})
    {
        // Starts non-null, since a create that cleared the pointer on failure would go unnoticed
        // with a null one.
        vyr::IObject* object = host.Locator();
        EXPECT_EQ(create(classId, &host.Context(), &object), vyr::errClassNotFound);
        EXPECT_EQ(object, host.Locator());
    }
    EXPECT_EQ(host.Trace(), "");
}

TEST_F(Module, KnowsEveryPublicClassAndKeepsNothingOfAFailedCreation)
{
    const vyr::CreationContext withoutServices;
    for (const vyr::clsid_t classId :
         {0xF9B683EFu, 0x5F99FEDAu, 0xA46C71EDu, 0x4945314Fu, 0x191D3224u, 0x961D8C2Bu, 0x9B03D2FDu,
          0x070F1A80u, 0xBE1E1DF6u, 0x3A94E618u, 0x9D675D91u, 0x6FA1CE12u, 0xF0C40A35u, 0xB072FCF6u,
          0x314B9BD4u, 0xD9AC82BEu, 0xD01B8353u, 0xC04DBBD1u, 0x50770CC4u, 0x43E0CB84u, 0x83155DC8u})
    {
        SCOPED_TRACE(testing::Message() << std::hex << classId);
        // Neither context has settings, and the second has only the basic services.
        for (const vyr::CreationContext* context : {&withoutServices, &host.Context()})
        {
            // Lives for one pass only: an object from the first context, if still held, would make
            // canUnload answer sFalse after a failure with the second.
            vyr::intrusive_ptr<vyr::IObject> object;
            const vyr::result_t result = create(classId, context, object.put());
            EXPECT_NE(result, vyr::errClassNotFound);
            EXPECT_EQ(object != nullptr, result == vyr::sOK);
            EXPECT_EQ(canUnload(), object ? vyr::sFalse : vyr::sOK);
        }
    }
    EXPECT_EQ(canUnload(), vyr::sOK);
    library.Unload();
    EXPECT_FALSE(os::IsLibraryLoaded(path));
}

TEST_F(Module, StaysUntilItsLastObjectIsGoneAndThenReallyUnloads)
{
    vyr::intrusive_ptr<vyr::IObject> factory;
    const vyr::CreationContext withoutServices;
    EXPECT_EQ(create(hash::kHashCalculatorFactoryClassId, &withoutServices, factory.put()), vyr::errInvalidArgument);
    EXPECT_EQ(canUnload(), vyr::sOK);

    ASSERT_EQ(create(hash::kHashCalculatorFactoryClassId, &host.Context(), factory.put()), vyr::sOK);
    vyr::intrusive_ptr<hash::IHashCalculator> calculator;
    ASSERT_EQ(vyr::QueryInterfaceOrThrow<hash::IHashCalculatorFactory>(factory)->CreateCalculator(
                  hash::HashAlgorithm::Sha256, calculator.put()),
              vyr::sOK);
    // detach gives up the pointer without releasing, so Release shows the count left: zero means
    // that the calculator does not hold its factory. From here the calculator alone keeps the
    // module.
    EXPECT_EQ(factory.detach()->Release(), 0u);
    EXPECT_EQ(canUnload(), vyr::sFalse);
    calculator.reset();
    EXPECT_EQ(canUnload(), vyr::sOK);

    library.Unload();
    EXPECT_FALSE(os::IsLibraryLoaded(path));
}

} // namespace
} // namespace crypto
