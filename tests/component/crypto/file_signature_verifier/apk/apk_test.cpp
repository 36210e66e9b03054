#include <gtest/gtest.h>
#include <support/bytes.h>
#include <support/command.h>
#include <support/verifier_harness.h>
#include <support/watched_stream.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace test {
namespace {

const Verdict kTrusted(0, 0x20005);
const Verdict kUntrusted(1, 0x20041);
const Verdict kBadSignature(1, 0x20061);
const Verdict kStripped(1, 0x200A1);

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kDirectoryOffsetField = 16;
constexpr std::size_t kBlockFooterSize = 24;

std::string Fixture(const std::string& name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/apk/fixtures/" + name);
}

std::size_t Find(const Bytes& file, const Bytes& part)
{
    return static_cast<std::size_t>(std::search(file.begin(), file.end(), part.begin(), part.end()) - file.begin());
}

struct SigningBlock
{
    explicit SigningBlock(const Bytes& apk)
        : end(vyr::LoadLe<std::uint32_t>(apk, apk.size() - kEndRecordSize + kDirectoryOffsetField)),
          begin(end - sizeof(std::uint64_t) - vyr::LoadLe<std::uint64_t>(apk, end - kBlockFooterSize))
    {}

    std::size_t end;
    std::size_t begin;
};

TEST(Apk, GivesEachSchemeAndSignerItsVerdict)
{
    const std::map<std::string, Verdict> cases = {
        {"v1.apk", kTrusted},          {"v2.apk", kTrusted},         {"v3.apk", kTrusted},
        {"v1-v2-v3.apk", kTrusted},    {"verity.apk", kTrusted},     {"rotated.apk", kTrusted},
        {"rsa-and-ec.apk", kTrusted},  {"stranger.apk", kUntrusted}, {"rsa-and-stranger.apk", kUntrusted},
        {"expired.apk", {1, 0x200B1}},
    };
    VerifierHarness harness;
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(harness.VerifyFile(Fixture(name)).Masked(), expected) << name;
}

/// apksigner signs what it is given: an entry whose Unix mode makes it a link, which unzip, bsdtar, 7z, unar and
/// BusyBox write as one, or whose name they write outside the folder they extract to. Android reads neither so, and the
/// signature vouches for neither as they read it, through its signing block or its JAR signature: it covers other
/// content than those readers get, as a digest that differs would.
TEST(Apk, IsReadUnderItsOwnNamesAndKinds)
{
    VerifierHarness harness;
    for (const char* name : {"link-v2.apk", "link-v1.apk", "outside-v2.apk"})
        EXPECT_EQ(harness.VerifyFile(Fixture(name)).Masked(), kBadSignature) << name;
}

TEST(Apk, HashesEveryChunkAndTreeLevel)
{
    Bytes apk = ToBytes(RunShell("gzip -dc " + Fixture("large.apk.gz")).output);
    ASSERT_GT(apk.size(), 2u << 20);
    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(apk).Masked(), kTrusted);
    apk[2 << 20] ^= 1;
    EXPECT_EQ(harness.Verify(apk).Masked(), kUntrusted);
}

TEST(Apk, NoticesChangedContentAndSignature)
{
    const Bytes apk = ReadFile(Fixture("v2.apk"));
    const std::size_t signature = Find(apk, FromHex("03010000 00010000")) + 100;
    const std::pair<std::size_t, Verdict> changes[] = {
        {Find(apk, ToBytes("the code")), kUntrusted},
        {SigningBlock(apk).end + 12, kUntrusted},
        {apk.size() - kEndRecordSize + 4, kUntrusted},
        {signature, kBadSignature},
        // The length of the list of signers.
        {SigningBlock(apk).begin + 22, {1, 0x20081}},
    };
    VerifierHarness harness;
    for (const auto& [offset, expected] : changes)
    {
        Bytes changed = apk;
        changed.at(offset) ^= 1;
        EXPECT_EQ(harness.Verify(changed).Masked(), expected) << offset;
    }
}

TEST(Apk, RefusesADowngrade)
{
    const Bytes apk = ReadFile(Fixture("v1-v2-v3.apk"));
    const SigningBlock block(apk);
    VerifierHarness harness;

    Bytes onlyV2 = apk;
    onlyV2.at(Find(apk, FromHex("c06853f0"))) ^= 1;
    EXPECT_EQ(harness.Verify(onlyV2).Masked(), kUntrusted);

    Bytes onlyV1(apk.data(), apk.data() + block.begin);
    onlyV1.insert(onlyV1.end(), apk.data() + block.end, apk.data() + apk.size());
    vyr::StoreLe<std::uint32_t>(onlyV1, onlyV1.size() - kEndRecordSize + kDirectoryOffsetField,
                                static_cast<std::uint32_t>(block.begin));
    EXPECT_EQ(harness.Verify(onlyV1).Masked(), kStripped);
}

TEST(Apk, IsNotTrustedWhenItsContentCannotBeRead)
{
    const Bytes apk = ToBytes(RunShell("gzip -dc " + Fixture("large.apk.gz")).output);
    VerifierHarness harness;
    // Only the content digests read whole chunks.
    const auto failChunks = [](std::uint64_t, std::uint32_t size) {
        return size >= 1 << 20 ? vyr::errMedia : vyr::sOK;
    };
    const Verdict verdict = harness.Verify(vyr::MakeObject<WatchedStream>(apk, failChunks).get());
    EXPECT_EQ(verdict.code, vyr::errMedia);
    EXPECT_FALSE(Verdict(vyr::sFalse, verdict.flags).IsTrusted());
}

// Each choice of schemes, keys and signers that apksigner offers, v1 forms of jarsigner's that Java verifies in a JAR,
// and v1 blocks that openssl cms made with signed attributes, judged as forms/make.sh recorded apksigner's verdict.
TEST(Apk, TrustsWhatApksignerVerifies)
{
    // apksigner also refuses a sound signature that some platform of the manifest's range cannot read: those before
    // the signing block need v1, and a manifest of version 30 or later wants a signing block. The signatures hold, and
    // which platforms will install an APK is no question of its signature.
    const std::set<std::string> platforms = {
        "sdk18-v1-false-v2-true-v3-false.apk",
        "sdk18-v1-false-v2-false-v3-true.apk",
        "sdk18-v1-false-v2-true-v3-true.apk",
        "sdk33-v1-true-v2-false-v3-false.apk",
    };
    std::istringstream table(ReadText(Fixture("forms/verdicts.tsv")));
    std::string line;
    std::getline(table, line);
    VerifierHarness harness;
    int judged = 0;
    while (std::getline(table, line))
    {
        const std::string name = line.substr(0, line.find('\t'));
        const bool verified = line.ends_with("\tverified") || platforms.contains(name);
        EXPECT_EQ(harness.VerifyFile(Fixture("forms/" + name)).IsTrusted(), verified) << line;
        ++judged;
    }
    EXPECT_EQ(judged, 30);
}

TEST(Apk, JudgesPublishedExamplesByTheirNames)
{
    const std::string folder = PackagePath("usr/share/doc/androguard/examples/signing/apksig/");
    const std::vector<std::string> files = ListFolder(folder);
    host::TrustSources trust;
    std::copy_if(files.begin(), files.end(), std::back_inserter(trust.trusted),
                 [](const std::string& path) { return path.ends_with(".x509.pem"); });
    VerifierHarness harness(trust);

    // The first row that a name contains holds. Other names need keys that are not published, or tell no verdict.
    const std::pair<const char*, bool> rules[] = {
        // A true signature of the trusted key, but with no salt. The length of the salt is not prescribed here.
        {"pss-sha256-2048-sig-does-not-verify", true},
        // A digest of a file or a manifest section that differs refuses the APK whichever other digest holds, and a
        // first signer that leaves out the content type or names another is refused, as apksigner refuses both on
        // the platforms of the manifest, though from version 24 on it would read only the SHA-256 digests, and take
        // the second signer of a block whose first names another type.
        {"-wrong-in-", false},
        {"-content-type", false},
        // A signer may hash with SHA-224, as apksigner accepts; it may not sign with DSA over SHA-384 or SHA-512.
        {"sha224", true},
        {"-dsa-sha384", false},
        {"-dsa-sha512", false},
        {"missing-digest", false},
        {"wrong-digest", false},
        {"wrong-signature", false},
        {"weird-compression", false},
        {"does-not-verify", false},
        {"mismatch", false},
        {"stripped", false},
        {"not-der", false},
        {"wrong-apk-sig-block-magic", false},
        {"-no-", false},
        {"broken", false},
        {"invalid", false},
        {"-only-with-rsa-pss-", true},
        {"v2-only-with-", true},
        {"v3-only-with-", true},
        // A block with no scheme that is known, so the JAR signature decides; the last local record ends at the block.
        {"v1-with-apk-sig-block-but-without-", true},
        {"v1-only-with-rsa-pkcs1-", true},
        {"v1-only-with-ecdsa-", true},
        {"v1-only-with-dsa-", true},
        {"v1-only-with-signed-attrs", true},
        {"v1-only-two-signers", true},
        {"v1-only-max-sized-eocd-comment", true},
        {"v2-only-max-sized-eocd-comment", true},
        {"v2-only-two-signers", true},
        {"v1v2v3-out", true},
    };
    int judged = 0;
    for (const std::string& path : files)
    {
        const std::string name = path.substr(folder.size());
        const auto* rule = std::find_if(std::begin(rules), std::end(rules),
                                        [&](const auto& row) { return name.find(row.first) != std::string::npos; });
        if (rule == std::end(rules))
            continue;
        EXPECT_EQ(harness.VerifyFile(path).IsTrusted(), rule->second) << name;
        ++judged;
    }
    EXPECT_GT(judged, 100);
}

/// The JAR signature decides when the block holds no scheme that is known. bsdtar reading from a pipe looks for local
/// headers in the block, which nothing signs then.
TEST(Apk, HoldsNoLocalHeaderInABlockThatGivesNoVerdict)
{
    const std::string folder = PackagePath("usr/share/doc/androguard/examples/signing/apksig/");
    const Bytes apk = ReadFile(folder + "v1-with-apk-sig-block-but-without-apk-sig-scheme-v2-block.apk");
    VerifierHarness harness({.trusted = {folder + "rsa-2048.x509.pem"}});
    ASSERT_EQ(harness.Verify(apk).Masked(), kTrusted);

    Bytes withHeader = apk;
    const std::size_t lastValueEnd = SigningBlock(apk).end - kBlockFooterSize;
    for (std::size_t i = 0; i < 4; ++i)
        withHeader[lastValueEnd - 4 + i] = static_cast<std::uint8_t>("PK\3\4"[i]);
    EXPECT_EQ(harness.Verify(withHeader).Masked(), kBadSignature);
}

/// apksigner or jarsigner verifies each, while bsdtar reads an ISO 9660 image whose volume descriptor lies in a pair
/// that no scheme knows, bsdtar from a pipe writes a local header in such a pair over classes.dex, and 7z opens an
/// archive that ends a v1-only APK. Neither a hint that the content matched nor a setting that spares its comparison
/// speaks for anything else.
TEST(Apk, HoldsNoArchiveWhereItsSignaturesLeaveRoom)
{
    for (const char* name : {"iso-in-pair-v2.apk", "iso-in-pair-v1-v2-v3.apk", "record-in-pair-v2.apk",
                             "record-in-pair-v1-v2-v3.apk", "7z-in-comment-v1.apk", "7z-appended-v1.apk"})
    {
        VerifierHarness harness;
        EXPECT_EQ(harness.VerifyFile(Fixture("rooms/") + name).Masked(), kBadSignature) << name;
        harness.settings.hashHint = {0xFFFC, {1, 0}};
        EXPECT_EQ(harness.VerifyFile(Fixture("rooms/") + name).Masked(), kBadSignature) << name;
        harness.settings.hashHint = {};
        harness.settings.flags = filesystem_services::VerificationFlag::DontCalculateEmbeddedSignatureHash;
        EXPECT_FALSE(harness.VerifyFile(Fixture("rooms/") + name).IsTrusted()) << name;
    }
}

TEST(Apk, VerifiesOnlyTheNewestSchemeOfRotatedSamples)
{
    SKIP_WITHOUT_SAMPLES();
    VerifierHarness harness({.trusted = {SamplePath("anchors/android-rotated-keys.pem")}}, "2026-12-26T00:00:00Z");
    for (const std::string& path : ListFolder(SamplePath("apk")))
    {
        const bool stripped = path.find("v31-block-stripped") != std::string::npos;
        EXPECT_EQ(harness.VerifyFile(path).Masked(), stripped ? kUntrusted : kTrusted) << path;
    }
}

} // namespace
} // namespace test
