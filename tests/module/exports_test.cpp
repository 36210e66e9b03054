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
    EXPECT_EQ(test::RunShell("nm -D --defined-only --just-symbols '" + path + "'").output,
              "vyrCanUnloadModule\nvyrCreateObject\n");
}

TEST_F(Module, AnUnknownClassLeavesThePointerAlone)
{
    for (const vyr::clsid_t classId : {0u, 0xBAD1BAD1u, UINT32_MAX})
    {
        vyr::IObject* object = host.Locator();
        EXPECT_EQ(create(classId, &host.Context(), &object), vyr::errClassNotFound);
        EXPECT_EQ(object, host.Locator());
    }
    EXPECT_EQ(host.Trace(), "");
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
    EXPECT_EQ(factory.detach()->Release(), 0u);
    EXPECT_EQ(canUnload(), vyr::sFalse);
    calculator.reset();
    EXPECT_EQ(canUnload(), vyr::sOK);

    library.Unload();
    EXPECT_FALSE(os::IsLibraryLoaded(path));
}

} // namespace
} // namespace crypto
