/*
 * Loads the built shared library and creates its public classes through the exported factory
 * function, as a host would, instead of linking to them. Create turns a class identifier and
 * optional settings into an interface, and Read fetches the settings back after probing the null
 * checks. The tests cover initial and default settings, the clock, and the component name in trace
 * lines.
 */
#include <crypto/crypto_provider/certificate_store.h>
#include <crypto/crypto_provider/crl_retrieval_settings.h>
#include <crypto/current_time_provider/current_time_provider.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <os/module.h>
#include <support/files.h>
#include <support/test_host.h>
#include <vyr/framework.h>

#include <gtest/gtest.h>

namespace crypto::crypto_provider {
namespace {

class PublicClasses : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so Create is not reached without
    // a loaded module.
    void SetUp() override { ASSERT_EQ(module_.Load(test::BuildPath("lib/libvyr_crypto.so")), os::Error::None); }

    template <class I>
    vyr::intrusive_ptr<I> Create(vyr::clsid_t classId, void* settings = nullptr) const
    {
        // The export is found by name and carries no type, so the cast holds only while the
        // library's function has exactly this signature.
        const auto create = reinterpret_cast<vyr::CreateObjectFunction*>(module_.Find(vyr::kCreateObjectExport));
        // Null settings ask the class for its defaults. Otherwise the pointer must lead to the
        // record that the class expects, as void* lets the compiler check nothing.
        const vyr::CreationContext context{.locator = host_.Locator(), .settings = settings};
        vyr::intrusive_ptr<vyr::IObject> object;
        VYR_CHECK_RESULT(create(classId, &context, object.put()));
        return vyr::QueryInterfaceOrThrow<I>(object);
    }

    template <class Settings, class I>
    static Settings Read(const vyr::intrusive_ptr<I>& object)
    {
        Settings settings{};
        EXPECT_EQ(object->SetSettings(nullptr), vyr::errInvalidArgument);
        EXPECT_EQ(object->GetSettings(nullptr), vyr::errInvalidArgument);
        EXPECT_EQ(object->GetSettings(&settings), vyr::sOK);
        return settings;
    }

    // Members are destroyed in reverse order, the module before the host. Objects that a test
    // creates are locals of its body and are released before either.
    test::TestHost host_;
    os::Library module_;
};

TEST_F(PublicClasses, SettingsStartFromTheHostsRecordOrTheDefaults)
{
    using Crl = CrlRetrievalSettings;
    // Uses the extremes of both fields, so that a value that is clamped, swapped or replaced by a
    // default would show.
    Crl initial{0, UINT32_MAX};
    const auto crl = Create<ICrlRetrievalSettings>(kCrlRetrievalSettingsClassId, &initial);
    EXPECT_EQ(Read<Crl>(crl), initial);
    const Crl changed{5, 6};
    EXPECT_EQ(crl->SetSettings(&changed), vyr::sOK);
    EXPECT_EQ(Read<Crl>(crl), changed);
    // A new object created without a record shows the defaults, untouched by the settings just
    // changed on the other one.
    EXPECT_EQ(Read<Crl>(Create<ICrlRetrievalSettings>(kCrlRetrievalSettingsClassId)), (Crl{1000, 0}));

    using Store = CertificateStoreSettings;
    Store bounded{7};
    EXPECT_EQ(Read<Store>(Create<ICertificateStoreSettings>(kCertificateStoreClassId, &bounded)).maxCertCount, 7U);
    // Without a record the store's count is in effect unbounded.
    EXPECT_EQ(Read<Store>(Create<ICertificateStoreSettings>(kCertificateStoreClassId)).maxCertCount, UINT64_MAX);
}

TEST_F(PublicClasses, TheTimeProviderReadsTheSystemClock)
{
    using namespace current_time_provider;
    const auto clock = Create<ICurrentTimeProvider>(kCurrentTimeProviderClassId);
    // The two outer readings bracket the provider's. Equality is allowed because a coarse clock
    // may return the same value twice.
    const auto before = vyr::datetime::Now();
    const auto time = clock->GetCurrentTime();
    EXPECT_TRUE(before <= time && time <= vyr::datetime::Now());
}

TEST_F(PublicClasses, TraceLinesCarryOnlyTheProvidersName)
{
    const vyr::TracerHolder plain = vyr::GetInterface<vyr::ITracer>(host_.Locator());
    // Tries no name, the provider's own name and a longer one that begins with it; the last would
    // show up as "crypt_hash" if the creator's name got through.
    for (const char* creator : {"", "crypt", "crypt_hash"})
    {
        // The trace keeps growing across the rounds, so only the text added after this point is
        // examined. The tab in the expected prefix rules out a longer name.
        const size_t start = host_.Trace().size();
        const auto tracer = CreateCryptTracer(vyr::trace::MakeComponentTracer(plain, creator));
        VYR_TRACE_ERROR(tracer, "line");
        EXPECT_TRUE(host_.Trace().substr(start).starts_with("crypt\t")) << creator;
    }
}

} // namespace
} // namespace crypto::crypto_provider
