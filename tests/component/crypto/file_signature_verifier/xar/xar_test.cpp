#include "format_processors/xar/xar_archive.h"
#include "format_processors/xar/xar_loader.h"
#include "stream_readers.h"

#include <gtest/gtest.h>
#include <support/bytes.h>
#include <support/files.h>
#include <support/small_stack.h>
#include <support/verifier_harness.h>
#include <support/watched_stream.h>
#include <vyr/framework.h>

#include <zlib.h>

namespace test {
namespace {

using namespace filesystem_services::authenticode::xar;

const Verdict kTrusted(0, 0x20005);
const Verdict kTampered(1, 0x20061);
const Verdict kMalformed(1, 0x20081);
constexpr std::string_view kGreeting = "hello from the heap\n";

std::string FixturePath(const std::string& name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/xar/fixtures/" + name);
}

Bytes Fixture(const std::string& name)
{
    return ReadFile(FixturePath(name));
}

TEST(Xar, GetsTheVerdictOfItsSignatures)
{
    const std::pair<const char*, Verdict> cases[] = {
        {"rsa.xar", kTrusted},
        {"cms.xar", kTrusted},
        {"hard-link.xar", kTrusted},
        {"attribute.xar", kTrusted},
        {"unsigned.xar", {1, 0}},
        {"expired.xar", {1, 0x20011}},
        {"rsa-and-stranger-cms.xar", {1, 0x20041}},
        {"encapsulated.xar", {1, 0x20001}},
        // In BER as openssl streams it, and the same with end-of-contents octets that read 00 45 or 1f 00 00.
        {"indefinite.xar", kTrusted},
        {"end-of-contents.xar", {1, 0x20001}},
        {"long-end-of-contents.xar", {1, 0x20001}},
        // A file that cannot be checked makes the archive one of unknown format.
        {"unknown-style.xar", {1, 0}},
    };
    VerifierHarness harness;
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(harness.Verify(Fixture(name)).Masked(), expected) << name;
}

TEST(Xar, NoticesChangedAndUnreadableFiles)
{
    VerifierHarness harness;
    for (const char* name : {"rsa.xar", "cms.xar", "hard-link.xar", "attribute.xar"})
    {
        Bytes archive = Fixture(name);
        const std::size_t greeting = vyr::AsText(archive).find(kGreeting);
        const auto failGreeting = [&](std::uint64_t at, std::uint32_t) {
            return at == greeting ? vyr::errMedia : vyr::sOK;
        };
        const Verdict unread = harness.Verify(vyr::MakeObject<WatchedStream>(archive, failGreeting).get());
        EXPECT_EQ(unread.code, vyr::errMedia);
        EXPECT_FALSE(Verdict(vyr::sFalse, unread.flags).IsTrusted());

        archive.at(greeting) ^= 1;
        EXPECT_EQ(harness.Verify(archive).Masked(), kTampered) << name;
    }
}

TEST(Xar, NoticesAChangedExtendedAttribute)
{
    // The attribute is a folder's, which has no data of its own.
    Bytes archive = Fixture("attribute.xar");
    archive.at(vyr::AsText(archive).find("an attribute of the folder")) ^= 1;
    EXPECT_EQ(VerifierHarness().Verify(archive).Masked(), kTampered);
}

TEST(Xar, ChecksTheDataOfEveryItem)
{
    // bsdtar extracts the data of these as files, though their types say otherwise or nothing.
    const Bytes archive = Fixture("retyped.xar");
    VerifierHarness harness;
    ASSERT_EQ(harness.Verify(archive).Masked(), kTrusted);
    for (const std::string name : {"typeless", "capital", "link", "folder", "script"})
    {
        Bytes changed = archive;
        changed.at(vyr::AsText(changed).find("the data of " + name)) ^= 1;
        EXPECT_EQ(harness.Verify(changed).Masked(), kTampered) << name;
    }
    // Made with bsdtar's checksum=none: the table lists the data but no checksum of it.
    EXPECT_EQ(harness.Verify(Fixture("no-checksum.xar")).Masked(), kTampered);
}

TEST(Xar, ItemsThatReadersPlaceOrMakeOtherwiseAreMalformed)
{
    // forge_items.py signs each table anew and checks what bsdtar, 7z and unar make of it: a file above the folder
    // they extract to, in a folder of its own, a second item under one name (also as bsdtar decodes it or reads a
    // line's end, or as unar names a resource fork), one without a name, a file that holds items (unar makes a folder
    // of it and 7z an empty file, as bsdtar makes either), links out of the archive (also through another link), a
    // file that bsdtar makes a link, an item or its name in another field, a pipe and a device node. Each is a verdict,
    // not a check that could not run.
    VerifierHarness harness;
    const char* const forged[] = {"backslash-in-name.xar",
                                  "slash-in-name.xar",
                                  "dot-dot-name.xar",
                                  "name-in-base64.xar",
                                  "two-items-of-one-name.xar",
                                  "name-in-base64-of-another.xar",
                                  "name-in-base64-before-a-nul.xar",
                                  "carriage-return-in-name.xar",
                                  "resource-fork-over-a-sibling.xar",
                                  "item-without-a-name.xar",
                                  "item-in-a-file.xar",
                                  "link-out-of-the-archive.xar",
                                  "absolute-link.xar",
                                  "link-through-a-link.xar",
                                  "link-target-in-a-file.xar",
                                  "item-in-a-field.xar",
                                  "name-in-another-field.xar",
                                  "fifo.xar",
                                  "device.xar"};
    for (const char* name : forged)
        EXPECT_EQ(harness.Verify(Fixture(name)).Masked(), kMalformed) << name;
    EXPECT_EQ(harness.Verify(Fixture("link-in-the-archive.xar")).Masked(), kTrusted);
    // A comment inside a name leaves its element without a text of its own, which the table's rules refuse.
    EXPECT_EQ(harness.Verify(Fixture("name-around-a-comment.xar")).code, vyr::errUnexpected);

    // Nor does a catalogue of its bytes vouch for it, even where the signature in the file is not read.
    const TempFolder catalogues;
    WriteFile(catalogues / "listed.cat", Fixture("listed.cat"));
    VerifierHarness listed({.roots = {Pki("root.pem")}, .catalogs = catalogues.Path()});
    const filesystem_services::VerificationFlags searched = listed.settings.flags;
    for (const bool embedded : {true, false})
    {
        listed.settings.flags =
            embedded ? searched : searched | filesystem_services::VerificationFlag::DontLookupEmbeddedSignature;
        EXPECT_TRUE(listed.VerifyFile(FixturePath("cms.xar")).IsTrusted()) << embedded;
        // The catalogue's verdict, made tampered.
        EXPECT_EQ(listed.VerifyFile(FixturePath("backslash-in-name.xar")).Masked(), Verdict(vyr::sFalse, 0x61))
            << embedded;
    }
}

TEST(Xar, BytesAfterTheHeapAreTampering)
{
    Bytes zeros = Fixture("cms.xar");
    zeros.resize(zeros.size() + 8);
    VerifierHarness harness;
    // A zip after the last signature, which unzip lists.
    EXPECT_EQ(harness.Verify(Fixture("appended-zip.xar")).Masked(), kTampered);
    EXPECT_EQ(harness.Verify(zeros).Masked(), kTampered);
}

TEST(Xar, TheHeaderHoldsNoMoreThanTheNameOfAnAlgorithm)
{
    // unzip and bsdtar list a zip that follows the header's fields.
    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(Fixture("zip-in-header.xar")).Masked(), kTampered);

    const Bytes archive = Fixture("cms.xar");
    constexpr std::size_t kFields = 28;
    for (const auto& [rest, expected] : {std::pair{std::string_view("sha256\0\0", 8), kTrusted},
                                         {std::string_view("\0\0\0\0", 4), kTrusted},
                                         {std::string_view("sha256\0\1", 8), kTampered},
                                         {std::string_view("sha 256\0", 8), kTampered},
                                         {std::string_view("sha256", 6), kTampered}})
    {
        Bytes longer(archive.begin(), archive.begin() + kFields);
        longer.insert(longer.end(), rest.begin(), rest.end());
        longer.insert(longer.end(), archive.begin() + kFields, archive.end());
        vyr::StoreBe<std::uint16_t>(longer, 4, static_cast<std::uint16_t>(kFields + rest.size()));
        EXPECT_EQ(harness.Verify(longer).Masked(), expected) << rest;
    }
}

TEST(Xar, OnlyZerosFollowASignatureInItsRoom)
{
    // unzip lists a zip in the zeros that pad the signature to the size that the table gives it.
    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(Fixture("zip-in-signature-padding.xar")).Masked(), kTampered);
    Bytes marked = Fixture("cms.xar");
    marked.back() = 1;
    EXPECT_EQ(harness.Verify(marked).Masked(), kTampered);
}

TEST(Xar, AnRsaSignatureBesideACmsOneIsTheValueOfItsKey)
{
    // Only the CMS signature counts, but unzip lists a zip in the room of the RSA one.
    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(Fixture("rsa-and-cms.xar")).Masked(), kTrusted);
    EXPECT_EQ(harness.Verify(Fixture("zip-in-rsa-signature.xar")).Masked(), kTampered);
}

TEST(Xar, AnArchiveInWhatTheSignatureLeavesOutIsTampering)
{
    // unzip lists a zip in an unsigned attribute of the CMS signature, and 7z extracts a disk image from a gap between
    // the ranges of the heap. The signed archive has such a gap too, where bsdtar leaves 20 bytes of its own.
    VerifierHarness harness;
    ASSERT_EQ(harness.Verify(Fixture("cms.xar")).Masked(), kTrusted);
    for (const char* name : {"zip-in-unsigned-attribute.xar", "iso-in-heap-gap.xar"})
        EXPECT_EQ(harness.Verify(Fixture(name)).Masked(), kTampered) << name;
}

TEST(Xar, AnArchiveWithTwoTablesIsNeverTrusted)
{
    // Signed anew after a second table was added, whose item bsdtar lists and extracts.
    EXPECT_FALSE(VerifierHarness().Verify(Fixture("two-tables.xar")).IsTrusted());
}

TEST(Xar, FilesThatCannotBeCheckedAreNeverTrusted)
{
    using enum filesystem_services::VerificationFlag;
    VerifierHarness harness;
    const Bytes archive = Fixture("unknown-style.xar");
    for (const auto flag : {DontLookupCatalogs, DontUseSystemTrustCheck})
    {
        harness.settings.flags = flag;
        EXPECT_FALSE(harness.Verify(archive).IsTrusted());
        EXPECT_FALSE(harness.Verify(archive, "named.xar").IsTrusted());
    }
}

TEST(Xar, AHintCarriesTheFindingOnItsFiles)
{
    Bytes archive = Fixture("cms.xar");
    const std::size_t greeting = vyr::AsText(archive).find(kGreeting);
    const auto failGreeting = [&](std::uint64_t at, std::uint32_t) {
        return at == greeting ? vyr::errMedia : vyr::sOK;
    };
    for (const Verdict& expected : {kTrusted, kTampered})
    {
        VerifierHarness harness;
        ASSERT_EQ(harness.Verify(archive).Masked(), expected);
        harness.settings.hashHint = harness.result.hashHint;
        EXPECT_EQ(harness.Verify(vyr::MakeObject<WatchedStream>(archive, failGreeting).get()).Masked(), expected);
        archive.at(greeting) ^= 1;
    }
}

TEST(Xar, JudgesRealPackages)
{
    SKIP_WITHOUT_SAMPLES();
    const std::tuple<std::string, const char*, const char*, Verdict> cases[] = {
        {"valid.pkg", "valid.pkg.pem", "2026-12-26T00:00:00Z", kTrusted},
        {"payload.xar", "rsa-only.xar.pem", "2011-04-01T00:00:00Z", kTrusted},
        {"bad_both.pkg", "bad_both.pkg.pem", "2026-12-26T00:00:00Z", kTampered},
        {"bad_x_signature.pkg", "bad_x_signature.pkg.pem", "2026-12-26T00:00:00Z", kTampered},
    };
    for (const auto& [name, anchor, time, expected] : cases)
    {
        VerifierHarness harness({.trusted = {SamplePath("anchors/") + anchor}}, time);
        EXPECT_EQ(harness.VerifyFile(SamplePath("xar/" + name)).Masked(), expected) << name;
    }
}

/// An archive with the given entries in its table, and a heap of 100 zeros in which the checksum is wrong.
Bytes MakeArchive(const std::string& entries)
{
    const std::string toc = "<?xml version='1.0'?><xar><toc>" + entries + "</toc></xar>";
    uLongf size = compressBound(toc.size());
    Bytes compressed(size);
    compress(compressed.data(), &size, ToBytes(toc).data(), toc.size());

    Bytes archive = FromHex("78617221 001c 0001");
    vyr::AppendBe<std::uint64_t>(archive, size);
    vyr::AppendBe<std::uint64_t>(archive, toc.size());
    vyr::AppendBe<std::uint32_t>(archive, 1);
    archive.insert(archive.end(), compressed.data(), compressed.data() + size);
    archive.resize(archive.size() + 100);
    return archive;
}

/// The code of opening the archive, and the module's first complaint.
std::pair<vyr::result_t, std::string> Open(const Bytes& archive)
{
    std::string complaint;
    const auto tracer = vyr::MakeObject<host::Tracer>();
    tracer->SetSink(300, [&](std::string_view line) { complaint = complaint.empty() ? line : complaint; });
    try
    {
        filesystem_services::detail::MemoryStreamReader reader(archive);
        const XarArchive opened(tracer.get(), &reader);
        return {vyr::sOK, complaint};
    }
    catch (...)
    {
        return {vyr::ManageException(vyr::TracerHolder()), complaint};
    }
}

std::string File(const std::string& offset, const std::string& length, const std::string& more = "")
{
    return "<file><name>at " + offset + "</name><type>file</type><data><offset>" + offset + "</offset><length>" +
           length + "</length>" + more + "</data></file>";
}

TEST(XarArchive, RefusesAMalformedTable)
{
    const std::string checksum = "<checksum style='sha1'><offset>0</offset><size>20</size></checksum>";
    std::string deep;
    // As deep as the parser takes, with the archive's own elements around the folders.
    for (int level = 0; level < 250; ++level)
        deep = "<file><name>in</name><type>directory</type>" + deep + "</file>";
    // As many tags, once as in an archiver's table, where the values differ, and once repeated, which deflates away.
    constexpr int kTags = 50'000;
    std::string varied;
    std::string repeated;
    for (std::uint32_t tag = 0, value = 1; tag < kTags; ++tag, value = value * 1'103'515'245 + 12'345)
    {
        varied += "<inode>" + std::to_string(value) + "</inode>";
        repeated += "<inode>0</inode>";
    }

    const std::tuple<std::string, vyr::result_t, const char*> cases[] = {
        {"", vyr::errUnexpected, "Checksum not found"},
        {checksum + checksum, vyr::errUnexpected, "Multiple checksum fields"},
        {checksum + "</toc><toc>", vyr::errUnspecified, "more than one toc"},
        {"<checksum style='sha1'><offset>0</offset></checksum>", vyr::errUnspecified, "Checksum incomplete"},
        {"<checksum style='sha256'><offset>0</offset><size>20</size></checksum>", vyr::errNotMatched, "type mismatch"},
        {checksum + "<signature/>", vyr::errExceptionHasNoResultCode, ""},
        {checksum + File("+20", "1"), vyr::errUnexpected, "invalid argument +20"},
        {checksum + File("18446744073709551616", "1"), vyr::errUnexpected, "failed to convert"},
        {checksum + File("20", "1", "<offset>30</offset>"), vyr::errUnexpected, "Multiple file offset"},
        {checksum + File("20", "1", "<extracted-checksum/>"), vyr::errUnexpected, "checksums: 0"},
        {checksum + File("20", "1", "<archived-checksum style='sha1'>a:bc</archived-checksum>"),
         vyr::errInvalidArgument, ""},
        {checksum + File("19", "1"), vyr::errNotMatched, "content intersection"},
        {checksum + "<file><name>a</name><ea><offset>19</offset><length>1</length></ea></file>", vyr::errNotMatched,
         "content intersection"},
        {checksum + "<file><ea><length>1</length></ea></file>", vyr::errUnexpected, "hasOffset: 0"},
        {checksum + File("20", "81"), vyr::errNotMatched, "out of boundary"},
        {checksum + File("18446744073709551615", "2"), vyr::errNotMatched, "out of boundary"},
        {checksum + File("20", "18446744073709551600") + File("30", "1"), vyr::errNotMatched, "content intersection"},
        {std::string(10'000'000, '<'), vyr::errInvalidSize, "too many elements"},
        {checksum + repeated, vyr::errInvalidSize, "too many elements"},
        // These get as far as the checksum.
        {checksum + File("20", "80"), vyr::errNotMatched, "ValidateChecksum"},
        {checksum + deep, vyr::errNotMatched, "ValidateChecksum"},
        {checksum + varied, vyr::errNotMatched, "ValidateChecksum"},
    };
    // The table of a nesting as deep as the parser takes is read on a small stack.
    test::RunOnSmallStack([&cases] {
        for (const auto& [entries, code, text] : cases)
        {
            const auto [result, complaint] = Open(MakeArchive(entries));
            EXPECT_EQ(result, code) << entries.substr(0, 500);
            EXPECT_NE(complaint.find(text), std::string::npos) << complaint;
        }
    });
}

TEST(XarLoader, KnowsTheHashTypeBeforeItComparesSizes)
{
    const Bytes heap(20);
    filesystem_services::detail::MemoryStreamReader reader(heap);
    const XarLoader loader(nullptr, reader, 0);
    const XarTocChecksum entry{{0, 20}, "sha1"};
    crypto::HashValue checksum;
    EXPECT_EQ(loader.LoadChecksum(entry, HashType::None, checksum), vyr::errNotFound);
    EXPECT_EQ(loader.LoadChecksum(entry, HashType::Sha256, checksum), vyr::errNotMatched);
    EXPECT_EQ(loader.LoadChecksum({{0, 20}, "whirlpool"}, HashType::Sha1, checksum), vyr::errNotFound);
    EXPECT_EQ(loader.LoadChecksum(entry, HashType::Sha1, checksum), vyr::sOK);
    EXPECT_TRUE(vyr::ByteRange(checksum.digest) == vyr::ByteRange(heap));
}

TEST(XarArchive, RefusesAMalformedHeader)
{
    const std::tuple<std::size_t, std::uint8_t, vyr::result_t> changes[] = {
        {5, 27, vyr::errInvalidSize},  {4, 0xFF, vyr::errInvalidSize}, {13, 1, vyr::errInvalidSize},
        {20, 9, vyr::errInvalidSize},  {21, 1, vyr::errNotMatched},    {22, 0, vyr::errUnspecified},
        {27, 2, vyr::errNotSupported}, {27, 5, vyr::errNotSupported},  {7, 9, vyr::sOK},
    };
    for (const auto& [offset, value, code] : changes)
    {
        Bytes archive = Fixture("rsa.xar");
        archive[offset] = value;
        EXPECT_EQ(Open(archive).first, code) << offset;
    }
}

} // namespace
} // namespace test
