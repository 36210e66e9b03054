/*
 * Tests two helpers of signature checking. The first test passes database events through a
 * dispatcher to its subscribers. The others run the settings upgrader over four stores: two
 * sources, the defaults and the target. Put() fills a store, Run() upgrades, and Written() reads
 * the target back.
 */
#include "request_test.h"

#include <crypto/cdb2/events.h>
#include <host/basic_services.h>
#include <host/certificate_databases.h>
#include <host/settings_store.h>

namespace test {
namespace {

using Events = RequestTest;

TEST_F(Events, ASubscriberMayReleaseTheDispatcherInTheMiddleOfAnEvent)
{
    host::RegisterCertificateDatabases(host, {});
    const auto databases = vyr::GetInterface<crypto::cdb2::IEvents>(&host.GetLocator());
    auto dispatcher = host.Create<IEventsSubscription>(kEventsDispatcherClassId);
    const auto first = vyr::MakeObject<Subscriber>();
    const auto second = vyr::MakeObject<Subscriber>();
    EXPECT_EQ(dispatcher->Unsubscribe(first.get()), vyr::errNotFound);
    dispatcher->Subscribe(first.get());
    dispatcher->Subscribe(second.get());
    // Drops the test's reference while the first subscriber is being called. The event in progress
    // must still reach the second one, and the next event finds no dispatcher, so nobody hears of
    // version 8.
    first->reaction = [&] { dispatcher.reset(); };

    databases->OnRootCertificatesDatabaseUpdated(7);
    databases->OnCertificateReputationsDatabaseUpdated(8);
    EXPECT_EQ(first->heard, "roots7 ");
    EXPECT_EQ(second->heard, "roots7 ");
}

class Upgrade : public RequestTest
{
protected:
    using Store = vyr::intrusive_ptr<host::SettingsStore>;

    // Members are ready before this body runs, so metaInfo can be declared further down.
    Upgrade() { host.GetLocator().Register<vyr::IMetaInfoProvider>(metaInfo); }

    // Files the value under its own service name unless another is given, which lets a test store
    // a record of the wrong type.
    template <class Settings>
    void Put(const Store& store, const Settings& value, vyr::u16string_view service = Settings::kServiceName)
    {
        const vyr::StructDescriptor* descriptor = nullptr;
        ASSERT_EQ(metaInfo->GetStructDescriptor(Settings::kSerializationId, &descriptor), vyr::sOK);
        const vyr::anyptr_t record = vyr::anyptr_t::Create(*descriptor, *host::CreateAllocator());
        *vyr::anyptr_cast<Settings>(record) = value;
        store->SetServiceSettings(service, record);
    }

    vyr::result_t Run()
    {
        return host.Create<vyr::ISettingsUpgrader>(kSettingsUpgraderClassId)
            ->Upgrade(first.get(), second.get(), defaults.get(), target.get());
    }

    std::optional<SignatureCheckingSettings> Written() const
    {
        vyr::anyptr_t record;
        if (target->GetServiceSettings(SignatureCheckingSettings::kServiceName, record) != vyr::sOK)
            return std::nullopt;
        return *vyr::anyptr_cast<SignatureCheckingSettings>(record);
    }

    const vyr::intrusive_ptr<vyr::IMetaInfoProvider> metaInfo = host::CreateMetaInfoProvider();
    const LegacyApplicationManagerSettings legacy{u"not taken", true, u"Old"};
    Store first = vyr::MakeObject<host::SettingsStore>();
    Store second = vyr::MakeObject<host::SettingsStore>();
    Store defaults = vyr::MakeObject<host::SettingsStore>();
    Store target = vyr::MakeObject<host::SettingsStore>();
};

TEST_F(Upgrade, TakesTheStoreFromTheLegacyRecordAndTheRestFromTheDefaults)
{
    Put(first, legacy);
    EXPECT_EQ(Run(), vyr::sOK);
    EXPECT_EQ(Written(), (SignatureCheckingSettings{u"", true, u"Old"}));

    // The legacy record in second wins over the one in first and gives the flag and the store
    // name, false and "Newer". The other three fields come from the defaults, whose own flag and
    // "Default" are dropped.
    Put(second, LegacyApplicationManagerSettings{u"", false, u"Newer"});
    Put(defaults, SignatureCheckingSettings{u"certdb", true, u"Default", true, u"roots"});
    EXPECT_EQ(Run(), vyr::sOK);
    EXPECT_EQ(Written(), (SignatureCheckingSettings{u"certdb", false, u"Newer", true, u"roots"}));
}

TEST_F(Upgrade, WritesNothingWithoutALegacyRecordOrBesideCurrentSettings)
{
    EXPECT_EQ(Run(), vyr::sOK);
    Put(second, legacy);
    Put(first, SignatureCheckingSettings{});
    EXPECT_EQ(Run(), vyr::sOK);
    EXPECT_FALSE(Written());
}

TEST_F(Upgrade, ReportsWhatTheHostGotWrong)
{
    struct NoMetaInfo : vyr::Implements<vyr::IMetaInfoProvider>
    {
        vyr::result_t GetStructDescriptor(uint32_t, const vyr::StructDescriptor**) override
        {
            return vyr::MakeResult(0xA6430001);
        }
    };
    Put(first, legacy);
    // Takes the place of the provider registered by the constructor. Put() uses the fixture's own
    // one and keeps working.
    host.GetLocator().Register<vyr::IMetaInfoProvider>(vyr::MakeObject<NoMetaInfo>());
    EXPECT_EQ(Run(), vyr::MakeResult(0xA6430001));
    EXPECT_TRUE(Traced(R"("Can't get metainfo" {serid:0x479fee0c}: failed, Settings not found (0xa6430001))"))
        << Trace();

    // A legacy record under the current service name has the wrong type, and this error comes up
    // although the provider still refuses descriptors. A missing store ends with the same code.
    Put(second, legacy, SignatureCheckingSettings::kServiceName);
    EXPECT_EQ(Run(), vyr::errExceptionHasNoResultCode);
    second.reset();
    EXPECT_EQ(Run(), vyr::errExceptionHasNoResultCode);
    EXPECT_FALSE(Written());
}

} // namespace
} // namespace test
