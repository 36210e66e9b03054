/*
 * Checks how much a catalogue, a signed list of file digests, counts as evidence for a file that
 * it lists. Fixtures are written into a temporary folder, and that folder is handed to the
 * module's cache or to the system's catalogues before a file is verified. A change made after
 * loading is deliberate and tests what the loaded state is still worth. Verdicts are compared as
 * hex text of the result flags, often with the catalogue's path. Calls that go straight to
 * VerifyHash read theirs from result_, which the record from NewRecord fills.
 */
#include "signature_test.h"

#include "signatures/authenticode/hash_verifier_facade.h"

#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <internal/file_signature_verifier/class_factories.h>
#include <support/bytes.h>
#include <support/command.h>
#include <vyr/framework.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

#include <thread>

namespace filesystem_services::authenticode {
namespace {

constexpr VerificationFlags kFromCache = VerificationFlag::DontUseSystemCatalogueCache;

// Takes the digest from a command-line tool, so the expected value does not depend on the module's
// own hashing. The tool prints the hex digits, a space and the path; the text before the first
// space is decoded, so 64 digits of sha256sum become 32 bytes. The path goes to the shell unquoted
// and must hold no blanks or shell characters.
test::Bytes DigestOf(const std::string& tool, const std::string& path)
{
    const std::string line = test::RunShell(tool + " " + path).output;
    return test::FromHex(line.substr(0, line.find(' ')));
}

class Catalogues : public SignatureTest
{
protected:
    /// Puts the fixtures, joined, into the folder of catalogues.
    std::string Install(const std::string& name, std::initializer_list<const char*> fixtures) const
    {
        // The fixtures are joined byte by byte with nothing between them, so two catalogues give
        // one file with two signed messages back to back.
        std::string content;
        for (const char* fixture : fixtures)
            content += test::ReadText(Fixture(fixture));
        // Tests that install one name repeatedly rely on this write replacing the earlier content.
        test::WriteFile(folder_ / name, content);
        return folder_ / name;
    }

    // The validity is a tick count as TimeSpan::count() returns it. Tests that create caches in a
    // loop rely on the latest registration being the one that verification finds.
    void CreateCache(const std::string& root, std::int64_t validity = CatalogueCacheSettings::kValidForEver)
    {
        // The context only points at this local, so the pointer is good for no longer than this
        // function runs.
        CatalogueCacheSettings settings{vyr::text::ToUtf16(root), validity};
        vyr::CreationContext context = host_.Context();
        context.settings = &settings;
        cache_ = vyr::query_interface_cast<ICatalogueCache>(CreateCatalogueCache(context));
        host_.Register(cache_);
    }

    const test::TempFolder folder_;
    // trusted.cat lists this file but not the intruder, so the pair separates a digest that is
    // vouched for from one that is not.
    const std::string listed_ = Fixture("listed.txt");
    const std::string intruder_ = Fixture("intruder.txt");
    vyr::intrusive_ptr<ICatalogueCache> cache_;
};

/// The same questions to the module's cache and to the system's catalogues.
class EitherSource : public Catalogues, public testing::WithParamInterface<bool>
{
protected:
    // Call it after Install: both branches get the folder as it stands, and a later change on disk
    // is not announced to either.
    void Load()
    {
        if (GetParam())
            CreateCache(folder_.Path());
        else
            system_.SetCatalogs({folder_.Path()});
    }

    // Adds kFromCache to the caller's flags when the parameter is true, so one test body can
    // question either source.
    Outcome LookUp(const std::string& path, VerificationFlags flags = {}) const
    {
        return Verify(path, GetParam() ? flags | kFromCache : flags);
    }
};

// Bool() yields false and true, and the lambda turns them into readable suffixes, as in
// Catalogues/EitherSource.ServesManyThreads/Cache.
INSTANTIATE_TEST_SUITE_P(Catalogues, EitherSource, testing::Bool(),
                         [](const auto& source) { return source.param ? "Cache" : "System"; });

TEST_P(EitherSource, VouchesForTheMembersOfATrustedCatalogue)
{
    const std::string path = Install("a.cat", {"trusted.cat"});
    // A file that is no catalogue shares the folder and must not disturb the loading of the one
    // beside it.
    Install("readme.txt", {"intruder.txt"});
    Load();

    // stranger.exe carries a signature of its own, yet it must get the same outcome as the
    // unsigned members: the catalogue decides.
    for (const std::string& member : {listed_, Image("unsigned32.exe"), Image("stranger.exe")})
    {
        const Outcome outcome = LookUp(member);
        EXPECT_EQ(outcome.Flags(), "0x9105") << member;
        EXPECT_EQ(Narrow(outcome.catalogueName), path);
        EXPECT_EQ(Narrow(outcome.signatureInfo.signerName), "Example RSA Signer");
        EXPECT_EQ(outcome.validTo, Year(2040));
    }
    EXPECT_EQ(LookUp(intruder_).Flags(), "0x0");
    // A lookup that was switched off is reported differently from one that found nothing, which
    // gives 0x0 above.
    EXPECT_EQ(LookUp(Image("unsigned32.exe"), VerificationFlag::DontLookupCatalogs).Flags(), "0x80000");
}

// openssl cms puts the list into an OCTET STRING, whole or in segments.
TEST_P(EitherSource, VouchesForTheMembersOfACatalogueInTheFormOfCms)
{
    for (const char* name : {"cat-der.cat", "cat-stream.cat", "cat-stream-no-attributes.cat"})
    {
        // Each form overwrites the same a.cat, so Load has to follow every write, or the lookup
        // would work from the previous form.
        test::WriteFile(folder_ / "a.cat", test::ReadFile(test::SourcePath(std::string("tests/fixtures/cms/") + name)));
        Load();
        EXPECT_EQ(LookUp(Image("unsigned32.exe")).Flags(), "0x9105") << name;
    }
}

// Wrapping or joining catalogues must not lend trust from one list to another. In
// trusted-around-forged.cat the outer signature still serves listed.txt, but not the intruder;
// with the two files joined, the intruder fails in either order.
TEST_P(EitherSource, GivesNoMoreTrustThanTheCataloguesOwnSignatureHas)
{
    // Aggregate initialisation keeps the arrays behind these initializer lists alive as long as
    // the table. A list assigned to a row afterwards would dangle.
    const struct
    {
        std::initializer_list<const char*> catalogue;
        std::string file;
        bool trusted;
    } cases[] = {
        {{"stranger.cat"}, listed_, false},
        {{"cosigned.cat"}, listed_, true},
        // A certificate of a key that the module does not use (Ed25519) beside the chain is one that no chain needs.
        {{"extra-ed25519-certificate.cat"}, listed_, true},
        {{"forged-around-trusted.cat"}, intruder_, false},
        {{"forged.cat", "trusted.cat"}, intruder_, false},
        {{"trusted-around-forged.cat"}, intruder_, false},
        {{"trusted-around-forged.cat"}, listed_, true},
        {{"trusted.cat", "forged.cat"}, intruder_, false},
        // The list is signed, wherever it stands, so a member's digest that starts like an archive is no finding.
        {{"digest-like-gzip.cat"}, Fixture("digest-like-gzip.txt"), true},
        {{"cosigned-digest-like-gzip.cat"}, Fixture("digest-like-gzip.txt"), true},
    };
    for (const auto& row : cases)
    {
        Install("a.cat", row.catalogue);
        Load();
        // The subtraction yields the row's index, 4 for the row that joins forged.cat and
        // trusted.cat. It needs row to be a reference into the table, not a copy.
        EXPECT_EQ(LookUp(row.file).code, row.trusted ? vyr::sOK : vyr::sFalse) << "case " << &row - cases;
    }
}

TEST_P(EitherSource, AMemberSlippedIntoASignedCatalogueIsNotTrusted)
{
    std::string catalogue = test::ReadText(Fixture("trusted.cat"));
    // The digest is searched for as raw bytes, so it becomes a std::string, which may contain
    // zeros.
    const auto digestOf = [](const std::string& path) { return std::string(vyr::AsText(DigestOf("sha256sum", path))); };
    // Both SHA-256 digests have 32 bytes, so the encoded lengths around them stay right and only
    // the signed content changes. If the digest were not found, replace would throw, so the test
    // cannot pass on an unaltered catalogue.
    catalogue.replace(catalogue.find(digestOf(listed_)), 32, digestOf(intruder_));
    test::WriteFile(folder_ / "a.cat", catalogue);
    Load();
    // The entry is found and its catalogue is judged, so this is a failed verdict and not the 0x0
    // of an unlisted file.
    EXPECT_EQ(LookUp(intruder_).Flags(), "0x9161");
}

TEST_P(EitherSource, ACatalogueSwappedAfterLoadingVouchesForNothing)
{
    Install("a.cat", {"forged.cat"});
    Load();
    EXPECT_EQ(LookUp(listed_).Flags(), "0x0");

    // There is no Load after this write: what was learnt came from forged.cat, while the disk now
    // holds a catalogue with a good signature. The second lookup shows that the first left no
    // better answer behind.
    Install("a.cat", {"trusted.cat"});
    for (int lookup = 0; lookup < 2; ++lookup)
        EXPECT_EQ(LookUp(intruder_).Flags(), "0x0");
}

TEST_P(EitherSource, AVerdictReachedWithoutValidationIsNotReusedWithIt)
{
    Install("a.cat", {"trusted.cat"});
    Load();
    // The order matters: the lookup without validation comes first, so a verdict kept from it
    // would show up in the second one.
    EXPECT_EQ(LookUp(Image("unsigned32.exe"), VerificationFlag::DontValidateCertificates).Flags(), "0x40101");
    EXPECT_EQ(LookUp(Image("unsigned32.exe")).Flags(), "0x9105");
}

TEST_P(EitherSource, ServesManyThreads)
{
    Install("a.cat", {"trusted.cat"});
    Load();
    // The jthreads join when the vector is destroyed at the end of the test body, while the
    // fixture that the lambdas use still exists.
    std::vector<std::jthread> threads;
    for (int index = 0; index < 4; ++index)
        threads.emplace_back([&] { EXPECT_EQ(LookUp(Image("unsigned32.exe")).code, vyr::sOK); });
}

TEST_F(Catalogues, ACatalogueFileIsVerifiedByItsOwnSignature)
{
    const std::pair<const char*, const char*> cases[] = {
        {"trusted.cat", "0x29005"},          {"stranger.cat", "0x21041"},
        {"cosigned.cat", "0x29005"},         {"forged-around-trusted.cat", "0x21041"},
        {"digest-like-gzip.cat", "0x29005"}, {"cosigned-digest-like-gzip.cat", "0x29005"}};
    // No folder has been loaded here, so the verdict can only come from the signature inside the
    // catalogue file.
    for (const auto& [name, flags] : cases)
        EXPECT_EQ(Verify(Fixture(name)).Flags(), flags) << name;

    EXPECT_EQ(Verify(Fixture("trusted.cat"), VerificationFlag::DontLookupEmbeddedSignature).Flags(), "0x0");
    // Two catalogues in one file do not count as a signed catalogue, even though the second would
    // pass alone.
    EXPECT_EQ(Verify(Install("joined.cat", {"forged.cat", "trusted.cat"})).Flags(), "0x0");
}

// The pipeline below picks the first OCTET STRING nested 10 to 19 levels deep with 20 or 32 bytes,
// the sizes of SHA-1 and SHA-256, and keeps the hex digits after the last colon.
TEST_F(Catalogues, RealCataloguesVerifyAndVouchForTheirMembers)
{
    SKIP_WITHOUT_SAMPLES();
    clock_->now = Year(2026);
    for (const std::string name : {"hyperv.cat", "oem89.cat"})
    {
        // Each sample has its own anchors, so the roots are replaced in every round.
        checker_->roots = test::ReadPemCertificates(test::SamplePath("anchors/" + name + ".pem"));
        const std::string path = test::SamplePath("cat/" + name);
        const Outcome outcome = Verify(path);
        EXPECT_EQ(outcome.code, vyr::sOK) << name << " " << outcome.Flags();

        // The digest of the first member.
        const std::string member =
            test::RunShell("openssl asn1parse -inform DER -in " + path +
                           " | grep -E 'd=1[0-9] .*l= +(20|32) prim: OCTET' | head -1 | sed 's/.*://' | tr -d '\\n'")
                .output;
        CreateCache(test::SamplePath("cat"));
        SignatureVerificationData data = NewRecord();
        // No file is passed; the digest alone has to lead to the catalogue.
        vyr::query_interface_cast<IHashVerifier>(cache_)->VerifyHash(nullptr, test::FromHex(member), data);
        EXPECT_TRUE(data.IsTrusted()) << name << " " << result_.Flags();
        EXPECT_EQ(Narrow(result_.catalogueName), path);
    }
}

/// A system that claims that the same catalogues list every digest.
struct CredulousSystem : vyr::Implements<crypto::crypto_provider::ICatalogueVerifier>
{
    vyr::result_t CalculateFileHashes(const VerifiedFile&, vyr::vector_t<vyr::Bytes>*) override { return vyr::sOK; }
    vyr::result_t GetRequiredHashTypes(HashIdList*) override { return vyr::sOK; }

    // Ignores the digest, so the facade has to find out for itself whether a catalogue really
    // lists it.
    vyr::result_t SearchHash(vyr::ByteRange, vyr::vector_t<vyr::u16string_t>* catalogues) override
    {
        for (const std::string& path : paths)
            catalogues->push_back(vyr::text::ToUtf16(path));
        return paths.empty() ? ProviderResult::CatalogSearchFailed : vyr::sOK;
    }

    // Gives one fixed verdict and leaves the result pointer alone, which makes it recognisable
    // when the facade falls back on it.
    vyr::result_t VerifyHashByCatalog(const VerifiedFile&, vyr::ByteRange, const vyr::u16string_t&,
                                      IFileVerificationResult**) override
    {
        return ProviderResult::Expired;
    }

    std::vector<std::string> paths;
};

TEST_F(Catalogues, TheSystemsSearchIsCheckedAndItsVerdictIsOnlyAFallBack)
{
    const VerifiedFile file;
    // The fallback shows where listed.txt poses as a catalogue: with a file the system's Expired
    // becomes 0x1011, without one the answer is 0x81. A missing catalogue gets no fallback, and an
    // empty search result is reported as 0x80000.
    const std::tuple<std::vector<std::string>, const VerifiedFile*, const char*> cases[] = {
        {{Fixture("trusted-around-forged.cat")}, &file, "0x0"},
        {{Fixture("forged-around-trusted.cat")}, &file, "0x1041"},
        {{folder_ / "missing.cat"}, &file, "0x0"},
        {{listed_}, &file, "0x1011"},
        {{listed_}, nullptr, "0x81"},
        {{}, &file, "0x80000"},
    };
    const auto system = vyr::MakeObject<CredulousSystem>();
    vyr::intrusive_ptr<IHashVerifier> facade;
    ASSERT_EQ(CreateHashVerifierFacade(host_.Locator(), nullptr, system.get(), facade.put()), vyr::sOK);
    for (const auto& [paths, target, flags] : cases)
    {
        // The facade keeps using this same object, so new paths take effect at the next call.
        system->paths = paths;
        SignatureVerificationData data = NewRecord();
        EXPECT_EQ(facade->VerifyHash(target, DigestOf("sha256sum", intruder_), data), vyr::sFalse);
        EXPECT_EQ(result_.Flags(), flags) << testing::PrintToString(paths);
    }

    // The catalogue that passes stands between two that do not, so neither stopping at the first
    // nor keeping the last would give the expected name.
    system->paths = {Fixture("stranger-newer.cat"), Fixture("trusted.cat"), Fixture("stranger.cat")};
    SignatureVerificationData data = NewRecord();
    EXPECT_EQ(facade->VerifyHash(nullptr, DigestOf("sha256sum", listed_), data), vyr::sOK);
    EXPECT_EQ(Narrow(result_.catalogueName), Fixture("trusted.cat"));
}

using CatalogueCache = Catalogues;

TEST_F(CatalogueCache, GivesADigestToTheNewestCatalogueThatLoads)
{
    // Columns: the file at a, the file at deep/b, the expected owner and a piece of the expected
    // trace. Age decides and not trust: stranger-newer.cat takes all 4 digests from trusted.cat,
    // whichever is in the subfolder. A newer catalogue that cannot be loaded takes none.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"trusted.cat", "stranger-newer.cat", "deep/b", "replaced=4 skipped=0"},
        {"stranger-newer.cat", "trusted.cat", "a", "replaced=0 skipped=4"},
        {"trusted.cat", "stranger.cat", "a", "replaced=0 skipped=4"},
        {"trusted.cat", "md5-newer.cat", "a", "cannot load catalogue "},
    };
    for (const auto& [first, second, owner, line] : cases)
    {
        Install("a", {first});
        Install("deep/b", {second});
        CreateCache(folder_.Path());
        EXPECT_EQ(Narrow(Verify(listed_, kFromCache).catalogueName), folder_ / owner) << first << " " << second;
        EXPECT_TRUE(host_.Traced(line));
    }
}

TEST_F(CatalogueCache, IsNotStoppedByAFileThatMakesTheParserThrow)
{
    std::string impossibleDate = test::ReadText(Fixture("forged.cat"));
    // Turns 1 January 2022 into 31 February in the YYMMDD form of ASN.1 times. The length is
    // unchanged, so parsing gets as far as the date.
    impossibleDate.replace(impossibleDate.find("220101"), 6, "220231");
    test::WriteFile(folder_ / "a.cat", impossibleDate);
    Install("b.cat", {"trusted.cat"});
    CreateCache(folder_.Path());
    EXPECT_EQ(Verify(listed_, kFromCache).Flags(), "0x9105");
}

TEST_F(CatalogueCache, ReusesAVerdictOnlyForItsPeriod)
{
    const vyr::datetime::TimeSpan hour(1, vyr::datetime::kTicksPerHour);
    const std::string path = Install("a.cat", {"trusted.cat"});
    CreateCache(folder_.Path(), hour.count());
    EXPECT_EQ(Verify(listed_, kFromCache).Flags(), "0x9105");

    // From here on a fresh verification would fail, so a good result can only be the kept one.
    checker_->statuses[u"RSA Signer"] = {CertificateStatus::Untrusted, 0, {}, VerdictSource::Thumbprint};
    clock_->now = Year(2025) + hour - vyr::datetime::TimeSpan(1);
    EXPECT_EQ(Verify(listed_, kFromCache).Flags(), "0x9105");
    // The period excludes its end: one tick earlier the old verdict still holds, at exactly one
    // hour it is reached anew.
    clock_->now = Year(2025) + hour;
    EXPECT_EQ(Verify(listed_, kFromCache).Flags(), "0x8149");

    checker_->statuses.clear();
    clock_->now = Year(2026);
    EXPECT_EQ(Verify(listed_, kFromCache).Flags(), "0x9105");
    // With the file gone and the period over, the verdict cannot be renewed, and the old one must
    // not return on the second lookup either.
    vyr::RemoveFile(vyr::text::ToUtf16(path));
    clock_->now = Year(2027);
    for (int lookup = 0; lookup < 2; ++lookup)
        EXPECT_EQ(Verify(listed_, kFromCache).Flags(), "0x0");
}

TEST_F(CatalogueCache, KeepsAFailedVerificationAsAFailure)
{
    Install("a.cat", {"trusted.cat"});
    CreateCache(folder_.Path());
    // The cache outlives both rounds. In the second the checker would answer normally, yet the
    // kept error must come back instead of a verdict.
    for (const vyr::result_t answer : {vyr::errUnexpected, vyr::sOK})
    {
        checker_->expirationAnswer = answer;
        SignatureVerificationData data = NewRecord();
        EXPECT_EQ(
            vyr::query_interface_cast<IHashVerifier>(cache_)->VerifyHash(nullptr, DigestOf("sha1sum", listed_), data),
            vyr::errUnexpected);
        EXPECT_EQ(result_.Flags(), "0x0");
    }
}

TEST_F(CatalogueCache, LoadsOnceItsFolderExists)
{
    CreateCache("");
    EXPECT_EQ(cache_->FillCache(), vyr::sFalse);
    EXPECT_EQ(Verify(listed_, kFromCache).Flags(), "0x0");

    CreateCache(folder_ / "later");
    // A missing folder is an error but not a final one: the same cache fills once Install has
    // created the folder. An empty root, above, gives sFalse.
    EXPECT_EQ(cache_->FillCache(), vyr::errPathNotFound);
    Install("later/a.cat", {"trusted.cat"});
    EXPECT_EQ(cache_->FillCache(), vyr::sOK);

    const auto verifier = vyr::query_interface_cast<IHashVerifier>(cache_);
    vyr::vector_t<vyr::Bytes> hashes;
    ASSERT_EQ(verifier->CalculateFileHashes({vyr::text::ToUtf16(listed_)}, &hashes), vyr::sOK);
    ASSERT_EQ(hashes.size(), 2U);
    // Callers get SHA-1 first and SHA-256 second.
    EXPECT_EQ(test::ToHex(hashes[0]), test::ToHex(DigestOf("sha1sum", listed_)));
    EXPECT_EQ(test::ToHex(hashes[1]), test::ToHex(DigestOf("sha256sum", listed_)));

    SignatureVerificationData data = NewRecord();
    // 48 bytes match neither digest size, so the call is refused rather than answered as not
    // listed.
    EXPECT_EQ(verifier->VerifyHash(nullptr, test::Bytes(48), data), vyr::errInvalidArgument);
}

} // namespace
} // namespace filesystem_services::authenticode
