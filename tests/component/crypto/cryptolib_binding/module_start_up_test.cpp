/*
 * Copies the built crypto module into a temporary folder, loads it there and asks its exported
 * create function for the hash calculator factory, with different libraries beside it. What lies
 * in the folder must be in place before LoadAndCreateFactory runs, since the module looks for its
 * library during that call. Failures are read from the result code and from the trace that the
 * test host collects.
 */
#include <crypto/hash/hash_calculator.h>
#include <os/module.h>
#include <support/bytes.h>
#include <support/files.h>
#include <support/test_host.h>
#include <vyr/query_interface.h>
#include <vyr/text/encoding.h>

#include <gmock/gmock.h>

namespace crypto::cryptolib {
namespace {

using testing::HasSubstr;

/// A copy of the module in a folder of its own, so that each test chooses what lies beside it.
class ModuleStartUp : public testing::Test
{
protected:
    void Install(std::string_view built, std::string_view name) const
    {
        test::WriteFile(folder / name, test::ReadFile(test::BuildPath(built)));
    }

    vyr::result_t LoadAndCreateFactory()
    {
        Install("lib/libvyr_crypto.so", "module.so");
        if (module.Load(folder / "module.so") != os::Error::None)
            throw std::runtime_error("cannot load the module");
        const auto create = reinterpret_cast<vyr::CreateObjectFunction*>(module.Find(vyr::kCreateObjectExport));
        vyr::intrusive_ptr<vyr::IObject> object;
        const vyr::result_t result = create(hash::kHashCalculatorFactoryClassId, &host.Context(), object.put());
        factory = vyr::TryQueryInterface<hash::IHashCalculatorFactory>(object);
        return result;
    }

    // Members are destroyed in reverse order: the factory, whose code lives in the module, goes
    // before the module, and the module before the host whose context it was given.
    const test::TempFolder folder;
    test::TestHost host;
    os::Library module;
    vyr::intrusive_ptr<hash::IHashCalculatorFactory> factory;
};

TEST_F(ModuleStartUp, WithoutTheLibraryTheHostSurvivesAndLearnsWhy)
{
    EXPECT_EQ(LoadAndCreateFactory(), vyr::errExceptionHasNoResultCode);
    EXPECT_THAT(host.Trace(), HasSubstr("Quenta-loader: Can't load quenta module: '" + folder / "quenta_1_1.dll" +
                                        "'. Error: system result code: 126"));
}

TEST_F(ModuleStartUp, TheConfiguredLibraryIsLoadedAndFreedWithTheModule)
{
    Install("lib/quenta_1_1.dll", "elsewhere/quenta_1_1.dll");
    // The file names the directory, not the library, in UTF-16 behind a byte-order mark.
    test::WriteFile(folder / "quenta.config", vyr::AsBytes(u"\uFEFF" + vyr::text::ToUtf16(folder / "elsewhere")));
    ASSERT_EQ(LoadAndCreateFactory(), vyr::sOK);
    EXPECT_TRUE(os::IsLibraryLoaded(folder / "elsewhere/quenta_1_1.dll"));

    // The factory must go first, because releasing it runs code that Unload may unmap.
    factory.reset();
    module.Unload();
    EXPECT_FALSE(os::IsLibraryLoaded(folder / "elsewhere/quenta_1_1.dll"));
}

TEST_F(ModuleStartUp, AMissingFunctionFailsOnlyItsOwnCallers)
{
    // This library has MD5_Init and MD5_Final only, so start-up succeeds just because absent
    // functions are not looked up until something needs them.
    Install("tests/libmd5_only.so", "quenta_1_1.dll");
    ASSERT_EQ(LoadAndCreateFactory(), vyr::sOK);

    vyr::intrusive_ptr<hash::IHashCalculator> calculator;
    EXPECT_EQ(factory->CreateCalculator(hash::HashAlgorithm::Sha256, calculator.put()),
              vyr::errExceptionHasNoResultCode);
    EXPECT_THAT(host.Trace(), HasSubstr("Can't resolve address of 'SHA256_Init': system result code: 127"));

    ASSERT_EQ(factory->CreateCalculator(hash::HashAlgorithm::Md5, calculator.put()), vyr::sOK);
    hash::IMd5HashCalculator::Digest digest;
    // MD5_Update is absent, so the context stays as MD5_Init left it, and the digest below is that
    // of the empty message.
    EXPECT_EQ(calculator->Update(vyr::AsBytes("a")), vyr::errExceptionHasNoResultCode);
    EXPECT_EQ(calculator->FinalizeDigest(digest), vyr::sOK);
    EXPECT_EQ(test::ToHex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
} // namespace crypto::cryptolib
