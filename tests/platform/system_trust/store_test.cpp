/*
 * Tests certificate contexts and the memory, named and collection stores by comparing encoded
 * bytes, names and last-error values. The helpers list a store, look up a certificate by its hash,
 * open a named store and read a name as a string. Tests of named stores first write files under a
 * TrustSettings object, then open stores by the matching folder name. The last error belongs to
 * the calling thread, so it has to be checked before another call replaces it.
 */
#include "handles.h"

#include <support/bytes.h>
#include <system_trust/locator.h>

#include <thread>

namespace system_trust {
namespace {

using test::PkiCertificate;

// Each call takes over the context passed in, so the loop frees nothing itself. The end of the
// list also sets the last error, so calling List overwrites whatever an earlier failure left
// there.
std::vector<Bytes> List(const Store& store)
{
    std::vector<Bytes> all;
    for (const CertContext* context = nullptr; (context = CertEnumCertificatesInStore(store.get(), context));)
        all.push_back(ToBytes(context->encoded));
    EXPECT_EQ(SystemTrustGetLastError(), kErrorObjectNotFound);
    return all;
}

// Hashes the whole encoding, so two certificates with the same subject are still told apart. The
// result is empty when nothing matches.
Context Find(const Store& store, const Bytes& der)
{
    uint8_t hash[20];
    uint32_t size = sizeof(hash);
    EXPECT_TRUE(CryptHashCertificate(0, kAlgorithmSha1, 0, der.data(), der.size(), hash, &size));
    const Blob wanted{hash, size};
    return Context(CertFindCertificateInStore(store.get(), kX509Encoding, 0, kFindBySha1Hash, &wanted, nullptr));
}

Store OpenNamed(const char16_t* name, uint32_t flags)
{
    return Store(CertOpenStore(kStoreProviderSystem, 0, 0, flags, name));
}

// The first call measures and the second fills. Both counts include the terminator, which the - 1
// drops: "Example Org" gives 12, then 11 characters remain. Text that was counted but not written
// would show up as question marks.
std::u16string Name(const Context& context, uint32_t type, uint32_t flags, const void* parameter)
{
    std::u16string text(CertGetNameStringW(context.get(), type, flags, parameter, nullptr, 0), u'?');
    text.resize(CertGetNameStringW(context.get(), type, flags, parameter, text.data(), text.size()) - 1);
    return text;
}

TEST(TrustLibrary, IsFoundUnderItsTwoNamesOnly)
{
    os::Library library;
    for (const std::string_view name : {kTrustLibrary, kCertificateLibrary})
    {
        ASSERT_EQ(LoadSystemLibrary(name, library), os::Error::None);
        EXPECT_EQ(library.Find("CertOpenStore"), reinterpret_cast<void*>(&CertOpenStore));
    }
    EXPECT_EQ(LoadSystemLibrary("libc.so.6", library), os::Error::ModuleNotFound);
}

TEST(TrustSettings, APathThatGivesNothingIsNamedAndChangesNothing)
{
    const test::TrustSettings trust;
    test::WriteFile(trust.StoreFolder("machine/Kept/root.cer"), PkiCertificate("root"));

    for (const std::string& path : {test::PkiPath("absent.crl"), test::PkiPath("root.pem"), std::string()})
    {
        const Settings settings{.crls = {test::PkiPath(""), path}};
        // Starts as "?" so that the empty path in the list differs from a value that was never
        // written.
        std::string failedPath = "?";
        EXPECT_FALSE(SystemTrustConfigure(&settings, &failedPath));
        EXPECT_EQ(failedPath, path);
    }
    // The store written before the failed calls must still open, which shows that the settings in
    // force survived.
    EXPECT_TRUE(OpenNamed(u"Kept", kStoreLocalMachine));
}

TEST(CertificateContext, HoldsTheDecodedFields)
{
    const Context context = Decode(PkiCertificate("revoked"));
    ASSERT_TRUE(context);
    const CertInfo& info = *context->info;
    EXPECT_EQ(test::ToHex(ToBytes(info.serialNumber)), "0410");
    EXPECT_EQ(info.notBefore, 132223104000000000U);
    EXPECT_EQ(info.notAfter, test::StartOfYear(2040));
    EXPECT_STREQ(info.publicKey.algorithm, "1.2.840.113549.1.1.1");
    EXPECT_EQ(test::ToHex(ToBytes(info.publicKey.parameters)), "0500");
    EXPECT_TRUE(CertCompareCertificateName(kX509Encoding, &info.issuer, &Decode(PkiCertificate("ca"))->info->subject));
    EXPECT_FALSE(CertCompareCertificateName(kX509Encoding, &info.issuer, &info.subject));

    // The parameter's meaning depends on the name type: a pointer to flags for kNameRdn, an object
    // identifier string for kNameAttribute.
    const uint32_t reversed = kNameStringX500 | kNameStringReversed;
    EXPECT_EQ(Name(context, kNameRdn, kNameOfIssuer, &reversed), u"CN=Example Signing CA, O=Example Org");
    EXPECT_EQ(Name(context, kNameSimpleDisplay, 0, nullptr), u"Example Revoked Signer");
    EXPECT_EQ(Name(context, kNameAttribute, 0, "2.5.4.10"), u"Example Org");
    // A missing attribute still counts its terminator, so Name gets 1 and returns an empty string.
    EXPECT_EQ(Name(context, kNameAttribute, 0, "2.5.4.6"), u"");

    char16_t tooShort[4];
    // Four units hold three characters and the terminator, so the name is cut to "Exa" and the
    // result is 4.
    EXPECT_EQ(CertGetNameStringW(context.get(), kNameSimpleDisplay, 0, nullptr, tooShort, 4), 4U);
    EXPECT_EQ(std::u16string(tooShort), u"Exa");
}

TEST(CertificateContext, IsMadeOnlyFromExactlyOneCertificate)
{
    Bytes der = PkiCertificate("root");
    der.push_back(0);
    EXPECT_FALSE(Decode(der));
    // Removes the appended zero and one real byte, leaving the encoding one byte short.
    der.resize(der.size() - 2);
    EXPECT_FALSE(Decode(der));
    EXPECT_EQ(SystemTrustGetLastError(), kErrorBadEncoding);
}

TEST(MemoryStore, OnlyIdenticalBytesAreAlreadyPresent)
{
    const test::Certificate first = test::IssueSelfSigned({"/CN=Twin"});
    const test::Certificate lookAlike = test::IssueSelfSigned({.subject = "/CN=Twin", .notBefore = "20200101000000Z"});
    Store store = MemoryStore({first.der});

    EXPECT_FALSE(Add(store, first.der));
    EXPECT_EQ(SystemTrustGetLastError(), kErrorObjectExists);
    EXPECT_TRUE(Add(store, lookAlike.der));
    EXPECT_EQ(List(store), (std::vector{first.der, lookAlike.der}));

    // Deleting consumes the context whether or not it succeeds, hence release(); keeping ownership
    // would free it twice.
    EXPECT_TRUE(CertDeleteCertificateFromStore(Find(store, first.der).release()));
    EXPECT_FALSE(Find(store, first.der));
    EXPECT_TRUE(Add(store, first.der));

    // A context found earlier must stay readable after its store is closed.
    const Context survivor = Find(store, lookAlike.der);
    store.reset();
    EXPECT_EQ(ToBytes(survivor->encoded), lookAlike.der);
}

TEST(MemoryStore, ThreadsShareItAndKeepTheirOwnLastError)
{
    const Store store = MemoryStore({});
    // Leaves a known error on the main thread, which the workers' own errors must not replace.
    EXPECT_FALSE(Decode({1, 2, 3}));

    std::vector<std::thread> threads;
    for (const char* name : {"root", "ca", "rsa", "ec"})
    {
        // Each thread adds and deletes a different certificate, so its own results are predictable
        // while List may see any mix of the others.
        threads.emplace_back([&store, der = PkiCertificate(name)] {
            for (int round = 0; round < 20; ++round)
            {
                EXPECT_TRUE(Add(store, der));
                List(store);
                EXPECT_TRUE(CertDeleteCertificateFromStore(Find(store, der).release()));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Must come before List, which sets this thread's last error itself.
    EXPECT_EQ(SystemTrustGetLastError(), kErrorBadEncoding);
    EXPECT_TRUE(List(store).empty());
}

TEST(NamedStore, IsItsFolder)
{
    const test::TrustSettings trust;
    test::WriteFile(trust.StoreFolder("machine/Доверие/bundle.pem"), test::ReadFile(test::PkiPath("rsa-chain.pem")));
    test::WriteFile(trust.StoreFolder("machine/Доверие/notes.txt"), "no certificate");
    // Every call opens the store anew, so later checks see what reached the folder and not the
    // state of an earlier handle.
    const auto open = [](uint32_t flags) { return OpenNamed(u"Доверие", kStoreLocalMachine | flags); };

    const Bytes root = PkiCertificate("root");
    EXPECT_EQ(List(open(0)), (std::vector{PkiCertificate("rsa"), PkiCertificate("ca")}));
    EXPECT_FALSE(Add(open(kStoreReadOnly), root));
    EXPECT_TRUE(Add(open(0), root));

    const Store readOnly = open(kStoreReadOnly);
    const Store writable = open(0);
    EXPECT_FALSE(CertDeleteCertificateFromStore(Find(readOnly, root).release()));
    EXPECT_EQ(SystemTrustGetLastError(), kErrorAccessDenied);
    // This certificate came from the bundle of two and cannot be deleted, while root, added
    // through a store, can. Two therefore remain.
    EXPECT_FALSE(CertDeleteCertificateFromStore(Find(writable, PkiCertificate("ca")).release()));
    EXPECT_TRUE(CertDeleteCertificateFromStore(Find(writable, root).release()));
    EXPECT_EQ(List(open(0)).size(), 2U);
}

TEST(NamedStore, ANameCannotLeadElsewhere)
{
    const test::TrustSettings trust;
    test::WriteFile(trust.StoreFolder("machine/Own/root.cer"), PkiCertificate("root"));
    test::WriteFile(trust.StoreFolder("user/Other/root.cer"), PkiCertificate("root"));

    // "Own/" would reach a folder that exists, so it is the name itself that is refused. The last
    // entry ends in a lone surrogate, which is not valid UTF-16.
    for (const char16_t* name : {u"../user/Other", u"..", u".", u"", u"Own/", u"Own\xD800"})
        EXPECT_FALSE(OpenNamed(name, kStoreLocalMachine));
    // Other exists only on the user side, so the machine lookup must fail without falling back to
    // it.
    EXPECT_FALSE(OpenNamed(u"Other", kStoreLocalMachine));
    EXPECT_EQ(SystemTrustGetLastError(), kErrorFileNotFound);
    EXPECT_TRUE(OpenNamed(u"Other", kStoreCurrentUser));
}

TEST(CollectionStore, ShowsItsMembersEvenAfterTheyAreClosed)
{
    const Store collection(CertOpenStore(kStoreProviderCollection, 0, 0, 0, nullptr));
    // Each member's handle closes at the end of its statement, so the collection has to keep the
    // member alive.
    for (const char* name : {"root", "ca"})
        EXPECT_TRUE(CertAddStoreToCollection(collection.get(), MemoryStore({PkiCertificate(name)}).get(), 0, 0));
    EXPECT_FALSE(CertAddStoreToCollection(collection.get(), collection.get(), 0, 0));

    EXPECT_EQ(List(collection), (std::vector{PkiCertificate("root"), PkiCertificate("ca")}));
    EXPECT_TRUE(Find(collection, PkiCertificate("ca")));
    EXPECT_FALSE(Find(collection, PkiCertificate("rsa")));
    EXPECT_EQ(SystemTrustGetLastError(), kErrorObjectNotFound);
}

} // namespace
} // namespace system_trust
