#include "handles.h"

#include <os/file.h>
#include <os/filesystem.h>
#include <support/bytes.h>
#include <system_trust/catalog.h>
#include <system_trust/file_trust.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>

namespace system_trust {
namespace {

std::string VerifierFixture(const std::string& name)
{
    return test::SourcePath("tests/component/crypto/file_signature_verifier/" + name);
}

using Admin = std::shared_ptr<CatalogAdmin>;

Admin Acquire(const char16_t* algorithm)
{
    CatalogAdmin* admin = nullptr;
    EXPECT_TRUE(CryptCATAdminAcquireContext2(&admin, &kDriverActionVerify, algorithm, nullptr, 0));
    return Admin(admin, [](CatalogAdmin* acquired) { CryptCATAdminReleaseContext(acquired, 0); });
}

Bytes Hash(const std::string& path, const char16_t* algorithm)
{
    os::File file;
    EXPECT_EQ(file.Open(path), os::Error::None);
    Bytes hash(64);
    uint32_t size = hash.size();
    EXPECT_TRUE(CryptCATAdminCalcHashFromFileHandle2(Acquire(algorithm).get(), &file, &size, hash.data(), 0));
    hash.resize(size);
    return hash;
}

using Names = std::vector<std::u16string>;

Names Search(const Bytes& hash)
{
    const Admin admin = Acquire(nullptr);
    Names names;
    for (Catalog* catalog = nullptr;
         (catalog = CryptCATAdminEnumCatalogFromHash(admin.get(), hash.data(), hash.size(), 0, &catalog));)
    {
        CatalogInfo info;
        EXPECT_TRUE(CryptCATCatalogInfoFromContext(catalog, &info, 0));
        const std::u16string path = info.path;
        names.push_back(path.substr(path.rfind(u'/') + 1));
    }
    EXPECT_EQ(SystemTrustGetLastError(), kErrorNotFound);
    return names;
}

TEST(CatalogHash, OfAnImageIsTheOneThatItsSignerComputed)
{
    for (const char* name : {"fixtures/unsigned.exe", "fixtures/rsa-sha256.exe"})
    {
        const Bytes signedImage = test::ReadFile(VerifierFixture("fixtures/rsa-sha256.exe"));
        const Bytes hash = Hash(VerifierFixture(name), kCatalogHashSha256);
        EXPECT_NE(std::search(signedImage.begin(), signedImage.end(), hash.begin(), hash.end()), signedImage.end());
    }
}

TEST(CatalogHash, CoversWhatFollowsTheSignatureAndAllOfOtherFiles)
{
    const test::TempFolder folder;
    Bytes image = test::ReadFile(VerifierFixture("fixtures/rsa-sha256.exe"));
    image.resize(image.size() + 8);
    test::WriteFile(folder / "longer.exe", image);
    EXPECT_NE(Hash(folder / "longer.exe", kCatalogHashSha1),
              Hash(VerifierFixture("fixtures/rsa-sha256.exe"), kCatalogHashSha1));

    test::WriteFile(folder / "million", std::string(1'000'000, 'a'));
    EXPECT_EQ(test::ToHex(Hash(folder / "million", kCatalogHashSha1)), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    test::WriteFile(folder / "empty", "");
    EXPECT_EQ(test::ToHex(Hash(folder / "empty", kCatalogHashSha1)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

bool Listed(const char16_t* algorithm)
{
    bool listed = false;
    EXPECT_TRUE(SystemTrustCatalogsListHashes(algorithm, &listed));
    return listed;
}

/// What this process has read through the kernel so far.
uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value)
    {
        if (field == "rchar:")
            return value;
    }
    ADD_FAILURE() << "/proc/self/io has no rchar";
    return 0;
}

TEST(CatalogHash, IsTakenOnlyByTheDigestsThatCataloguesList)
{
    test::TrustSettings trust;
    EXPECT_FALSE(Listed(kCatalogHashSha1));
    EXPECT_FALSE(Listed(kCatalogHashSha256));
    trust.SetCatalogs({test::SourcePath("examples/signed.cat")});
    EXPECT_FALSE(Listed(nullptr));
    EXPECT_TRUE(Listed(kCatalogHashSha256));
    trust.SetCatalogs({VerifierFixture("signatures/fixtures/trusted.cat")});
    EXPECT_TRUE(Listed(kCatalogHashSha1));
    EXPECT_TRUE(Listed(kCatalogHashSha256));
    bool listed = false;
    EXPECT_FALSE(SystemTrustCatalogsListHashes(u"MD5", &listed));
    EXPECT_EQ(SystemTrustGetLastError(), kErrorBadAlgorithm);
}

// Callers ask for one digest after the other: the second comes from the read that gave the first, and only for the
// same file.
TEST(CatalogHash, OfBothKindsIsTakenOnOneRead)
{
    const test::TempFolder folder;
    constexpr size_t kSize = 8 << 20;
    test::WriteFile(folder / "a", std::string(kSize, 'a'));
    test::WriteFile(folder / "b", std::string(kSize, 'b'));
    test::WaitUntilChangesShow({folder / "a", folder / "b"});
    const Bytes sha256OfB = Hash(folder / "b", kCatalogHashSha256);
    test::TrustSettings trust;
    trust.SetCatalogs({VerifierFixture("signatures/fixtures/trusted.cat")});

    const auto calculate = [](os::File& file, const char16_t* algorithm) {
        Bytes hash(64);
        uint32_t size = hash.size();
        EXPECT_TRUE(CryptCATAdminCalcHashFromFileHandle2(Acquire(algorithm).get(), &file, &size, hash.data(), 0));
        hash.resize(size);
        return hash;
    };
    os::File a;
    os::File b;
    ASSERT_EQ(a.Open(folder / "a"), os::Error::None);
    ASSERT_EQ(b.Open(folder / "b"), os::Error::None);
    const uint64_t before = BytesReadSoFar();
    EXPECT_EQ(test::ToHex(calculate(a, kCatalogHashSha1)), "7e94728397954257ad759a8429a165ab00572733");
    EXPECT_EQ(test::ToHex(calculate(a, kCatalogHashSha256)),
              "ad97f87076920684e2ca66fc44e5d322797dc9d64706b174e51b5d0828937043");
    EXPECT_LT(BytesReadSoFar() - before, kSize + kSize / 2);

    calculate(a, kCatalogHashSha1);
    EXPECT_EQ(calculate(b, kCatalogHashSha256), sha256OfB);
}

/// Writes `content` over the file in place, until the file system gives it another change time than `before`: a
/// coarse clock gives writes close together the same one.
void Overwrite(const std::string& path, const std::string& content, uint64_t before)
{
    os::FileInfo info;
    do
    {
        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << content;
        ASSERT_EQ(os::Inspect(path, info), os::Error::None);
    } while (info.changeTime == before);
}

// A digest kept from an earlier read holds for the content read then: a file written since, in place and to the same
// size, gets the digest of what it holds now, also where the caller never asked for the digest that was kept.
TEST(CatalogHash, IsNotKeptForAFileWrittenSince)
{
    const test::TempFolder folder;
    const std::string path = folder / "changing";
    test::TrustSettings trust;
    trust.SetCatalogs({VerifierFixture("signatures/fixtures/trusted.cat")});
    const std::pair<const char*, std::function<bool(os::File&)>> firsts[] = {
        {"by the legacy call",
         [](os::File& file) {
             Bytes hash(64);
             uint32_t size = hash.size();
             return CryptCATAdminCalcHashFromFileHandle(&file, &size, hash.data(), 0);
         }},
        {"by SHA-1",
         [](os::File& file) {
             Bytes hash(64);
             uint32_t size = hash.size();
             return CryptCATAdminCalcHashFromFileHandle2(Acquire(kCatalogHashSha1).get(), &file, &size, hash.data(), 0);
         }},
    };
    for (const auto& [how, first] : firsts)
    {
        SCOPED_TRACE(how);
        test::WriteFile(path, std::string(4096, 'a'));
        os::File file;
        ASSERT_EQ(file.Open(path), os::Error::None);
        os::FileInfo read;
        ASSERT_EQ(os::Inspect(path, read), os::Error::None);
        ASSERT_TRUE(first(file));
        Overwrite(path, std::string(4096, 'b'), read.changeTime);

        Bytes hash(64);
        uint32_t size = hash.size();
        ASSERT_TRUE(
            CryptCATAdminCalcHashFromFileHandle2(Acquire(kCatalogHashSha256).get(), &file, &size, hash.data(), 0));
        hash.resize(size);
        EXPECT_EQ(hash, Hash(path, kCatalogHashSha256));
    }
}

// A file changed so shortly before it is read that a later write may keep its change time gets the digest of what it
// holds when that is asked for. A write in place right after the read shares the change time where the kernel stamps
// changes by its coarse clock; one through a shared mapping to a page that is dirty already does unless the page was
// written back in between, when the write is stamped as one in place is. The answer is the same either way.
TEST(CatalogHash, IsNotKeptForAFileThatMayChangeWithoutANewChangeTime)
{
    constexpr size_t kSize = 4096;
    constexpr int kAttempts = 5;
    const test::TempFolder folder;
    const std::string path = folder / "changing";
    test::TrustSettings trust;
    trust.SetCatalogs({VerifierFixture("signatures/fixtures/trusted.cat")});
    for (const bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "through a mapping" : "in place");
        // Only a first read within the tick of the write keeps the digest from being kept. Where the machine was so
        // slow that the read came later, the digest is kept, and a write into the dirty page goes unseen, as README
        // says: the file is written and read again.
        for (int attempt = 1;; ++attempt)
        {
            test::WriteFile(path, std::string(kSize, 'a'));
            const int writer = open(path.c_str(), O_RDWR);
            ASSERT_GE(writer, 0);
            void* const mapping = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, writer, 0);
            ASSERT_NE(mapping, MAP_FAILED);
            std::memset(mapping, 'a', kSize);
            os::File file;
            ASSERT_EQ(file.Open(path), os::Error::None);
            os::FileInfo written;
            ASSERT_EQ(file.Inspect(written), os::Error::None);

            Bytes hash(64);
            uint32_t size = hash.size();
            ASSERT_TRUE(
                CryptCATAdminCalcHashFromFileHandle2(Acquire(kCatalogHashSha1).get(), &file, &size, hash.data(), 0));
            const bool withinTheTick = !os::ChangeTimeTellsLaterChanges(written, os::ChangeClockNanoseconds());
            if (withinTheTick)
            {
                const std::string rewritten(kSize, 'b');
                if (mapped)
                    std::memcpy(mapping, rewritten.data(), kSize);
                else
                    ASSERT_EQ(pwrite(writer, rewritten.data(), kSize, 0), static_cast<ssize_t>(kSize));

                size = hash.size();
                ASSERT_TRUE(CryptCATAdminCalcHashFromFileHandle2(Acquire(kCatalogHashSha256).get(), &file, &size,
                                                                 hash.data(), 0));
                hash.resize(size);
                EXPECT_EQ(test::ToHex(hash), "5389688abf55bc46639385085bfaf1fda3552f63303e4d4a55d664d0f515d6ac");
            }
            munmap(mapping, kSize);
            close(writer);
            if (withinTheTick)
                break;
            ASSERT_LT(attempt, kAttempts) << "no read came within the tick of the write";
        }
    }
}

TEST(CatalogSearch, FindsEveryCatalogueThatListsAHashAmongBrokenFiles)
{
    const Bytes listed = Hash(VerifierFixture("signatures/fixtures/listed.txt"), kCatalogHashSha1);
    test::TrustSettings trust;
    EXPECT_EQ(Search(listed), Names{});

    const test::TempFolder folder;
    const Bytes catalogue = test::ReadFile(VerifierFixture("signatures/fixtures/trusted.cat"));
    test::WriteFile(folder / "0-cut.cat", std::span(catalogue).first(catalogue.size() / 2));
    test::WriteFile(folder / "1-empty.cat", "");
    test::WriteFile(folder / "2-other.p7s", test::ReadFile(VerifierFixture("signatures/fixtures/detached.p7s")));
    test::WriteFile(folder / "a.cat", catalogue);
    test::WriteFile(folder / "б.cat", catalogue);
    trust.SetCatalogs({folder.Path()});

    const Names both{u"a.cat", u"б.cat"};
    EXPECT_EQ(Search(listed), both);
    EXPECT_EQ(Search(Hash(VerifierFixture("fixtures/unsigned32.exe"), kCatalogHashSha256)), both);
    EXPECT_EQ(Search(Hash(VerifierFixture("signatures/fixtures/intruder.txt"), kCatalogHashSha1)), Names{});
}

TEST(CatalogSearch, ReadsARealCatalogue)
{
    SKIP_WITHOUT_SAMPLES();
    test::TrustSettings trust;
    trust.SetCatalogs({test::SamplePath("cat")});
    EXPECT_EQ(Search(test::FromHex("0EB0437FC77CDABF1B479D3E39E0FC1F4E3D0897")), Names{u"hyperv.cat"});
}

TEST(FileTrust, NeverVouchesForAFile)
{
    test::TrustSettings trust;
    trust.AddRoot(test::PkiCertificate("root"));
    os::File file;
    ASSERT_EQ(file.Open(VerifierFixture("fixtures/rsa-sha256.exe")), os::Error::None);

    const auto verify = [](const FileSubject& subject) {
        TrustRequest request{.subjectKind = kSubjectFile, .file = &subject, .stateAction = kStateVerify};
        return WinVerifyTrust(nullptr, &kActionGenericVerify, &request);
    };
    EXPECT_EQ(verify({.path = u"/absent", .file = &file}), kErrorSubjectFormUnknown);
    EXPECT_EQ(verify({.path = u"/proc/self/exe"}), kErrorSubjectFormUnknown);
    EXPECT_EQ(verify({.path = u"/absent"}), kErrorFileUnreadable);
}

} // namespace
} // namespace system_trust
