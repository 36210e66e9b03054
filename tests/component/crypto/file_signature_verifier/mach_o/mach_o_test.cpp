#include <gtest/gtest.h>
#include <support/verifier_harness.h>
#include <support/watched_stream.h>

namespace test {
namespace {

const Verdict kTrusted(0, 0x20005);
const Verdict kUntrusted(1, 0x20041);
const Verdict kTampered(1, 0x20061);
const Verdict kMalformed(1, 0x20081);

Bytes Fixture(const std::string& name)
{
    return ReadFile(SourcePath("tests/component/crypto/file_signature_verifier/mach_o/fixtures/" + name));
}

TEST(MachO, GetsTheVerdictOfTheSignatureOverItsFirstDirectory)
{
    const std::pair<const char*, Verdict> cases[] = {
        {"one-directory", kTrusted}, {"two-directories", kTrusted},
        {"one-page", kTrusted},      {"stranger", kUntrusted},
        {"ad-hoc", {1, 0}},          {"pasted-authenticode", kMalformed},
        {"sealed-blobs", kTrusted},
    };
    VerifierHarness harness;
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(harness.Verify(Fixture(name)).Masked(), expected) << name;
}

TEST(MachO, NoticesChangedPagesAndAppendedBytes)
{
    VerifierHarness harness;
    for (const char* name : {"one-directory", "two-directories", "one-page", "sealed-blobs"})
    {
        const Bytes image = Fixture(name);
        const std::size_t lastCodeByte = vyr::AsText(image).find("\xFA\xDE\x0C\xC0") - 1;
        for (const std::size_t offset : {vyr::AsText(image).find("a signed page"), lastCodeByte})
        {
            Bytes changed = image;
            changed.at(offset) ^= 1;
            EXPECT_EQ(harness.Verify(changed).Masked(), kTampered) << name << ' ' << offset;
        }

        Bytes longer = image;
        longer.push_back(0);
        EXPECT_EQ(harness.Verify(longer).Masked(), kUntrusted) << name;
    }
}

TEST(MachO, AnArchiveInWhatTheSignatureLeavesOutIsTampering)
{
    // unzip lists a zip in an unsigned attribute of the CMS signature, one as the type of its content, which lies
    // elsewhere, and one in the zeros that follow the super blob in the room that the load command gives the
    // signature, where the signed images have zeros alone. There nothing else may stand, such as a cpio archive, which
    // no detector looks for, nor behind the CMS signature's encoding inside its blob.
    VerifierHarness harness;
    for (const char* name :
         {"zip-in-unsigned-attribute", "zip-after-super-blob", "cpio-after-super-blob", "cpio-behind-cms-encoding"})
        EXPECT_EQ(harness.Verify(Fixture(name)).Masked(), kTampered) << name;
    // The zip's bytes are no object identifier in DER, which openssl reads as no signature at all.
    EXPECT_EQ(harness.Verify(Fixture("zip-as-content-type")).Masked(), kMalformed);
}

TEST(MachO, AContentInfoThatGoesOnBehindAbsentContentIsMalformed)
{
    // unzip lists a zip behind the end-of-contents octets that stand for content kept elsewhere, and one behind bytes
    // that are no element, both inside the content info.
    VerifierHarness harness;
    for (const char* name : {"zip-after-end-of-contents", "zip-after-unreadable-element"})
        EXPECT_EQ(harness.Verify(Fixture(name)).Masked(), kMalformed) << name;
}

TEST(MachO, NoticesSpecialBlobsThatTheirSlotsDoNotSeal)
{
    const Bytes image = Fixture("sealed-blobs");
    // The index lists the requirements and then the entitlements under the numbers of their slots, 2 and 5.
    const std::size_t entitlementsSlot = vyr::AsText(image).find("\xFA\xDE\x0C\xC0") + 12 + 2 * 8 + 3;
    const std::tuple<const char*, std::size_t, std::uint8_t> changes[] = {
        {"entitlements", vyr::AsText(image).find("a.granted.right"), 'b'},
        {"a slot without a digest", entitlementsSlot, 3},
        {"a slot that the directory lacks", entitlementsSlot, 6},
    };
    VerifierHarness harness;
    for (const auto& [what, offset, value] : changes)
    {
        Bytes changed = image;
        changed.at(offset) = value;
        EXPECT_EQ(harness.Verify(changed).Masked(), kTampered) << what;
    }

    // Each special blob is copied and hashed, so a large one listed over and over would cost work without end. Here
    // both name the whole super blob, which then holds no signature that counts.
    Bytes overlapping = image;
    vyr::StoreBe<std::uint32_t>(overlapping, entitlementsSlot - 7, 0);
    vyr::StoreBe<std::uint32_t>(overlapping, entitlementsSlot + 1, 0);
    EXPECT_EQ(harness.Verify(overlapping).Masked(), Verdict(1, 0));
}

TEST(MachO, RecordsAMalformedSignatureAsItsVerdict)
{
    const Bytes image = Fixture("one-directory");
    const std::size_t superBlob = vyr::AsText(image).find("\xFA\xDE\x0C\xC0");
    const std::size_t directory = vyr::AsText(image).find("\xFA\xDE\x0C\x02");
    // Until both blobs are found the file does not count as signed.
    const Verdict unsignedFile(1, 0);
    const std::tuple<const char*, std::size_t, std::uint8_t, Verdict> changes[] = {
        {"size of the commands", 23, 0x7F, unsignedFile},
        {"size of the super blob", superBlob + 4, 0x7F, unsignedFile},
        {"number of blobs", superBlob + 8, 0x7F, unsignedFile},
        {"offset of a blob", superBlob + 16, 0xFF, unsignedFile},
        {"no directory", directory + 3, 0x7F, kMalformed},
        {"short directory", directory + 7, 39, kMalformed},
        {"offset of the slots", directory + 16, 0x7F, kMalformed},
        {"number of slots", directory + 28, 0xFF, kMalformed},
        {"too few slots", directory + 31, 0, kTampered},
        {"size of a slot", directory + 36, 20, kTampered},
        {"hash type", directory + 37, 3, {1, 0x220A1}},
        {"page size", directory + 39, 32, kMalformed},
        {"a field that is only signed", directory + 12, 0x7F, kTampered},
    };
    VerifierHarness harness;
    for (const auto& [what, offset, value, expected] : changes)
    {
        Bytes changed = image;
        changed.at(offset) = value;
        EXPECT_EQ(harness.Verify(changed).Masked(), expected) << what;
    }
}

TEST(MachO, AGenuineSignatureDoesNotVouchForALaterOne)
{
    // The stranger's image, with the genuine signature named by a command before its own.
    Bytes image = Fixture("stranger");
    const Bytes genuine = Fixture("one-directory");
    const std::size_t signature = vyr::AsText(genuine).find("\xFA\xDE\x0C\xC0");
    const std::size_t commandsEnd = 32 + vyr::LoadLe<std::uint32_t>(image, 20);
    constexpr std::size_t kCommandSize = 16;
    std::copy_n(&image[commandsEnd - kCommandSize], kCommandSize, &image[commandsEnd]);
    vyr::StoreLe<std::uint32_t>(image, 20, vyr::LoadLe<std::uint32_t>(image, 20) + kCommandSize);
    vyr::StoreLe<std::uint32_t>(image, commandsEnd - 8, static_cast<std::uint32_t>(image.size()));
    image.insert(image.end(), genuine.data() + signature, genuine.data() + genuine.size());

    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(image).Masked(), kUntrusted);
    EXPECT_NE(harness.result.signatureInfo.signerName.view(), u"Example RSA Signer");
}

TEST(MachO, AnEmptySignatureIsNeitherMalformedNorTrusted)
{
    Bytes image = Fixture("one-directory");
    vyr::StoreBe<std::uint32_t>(image, vyr::AsText(image).find("\xFA\xDE\x0B\x01") + 4, 8);
    EXPECT_EQ(VerifierHarness().Verify(image).Masked(), Verdict(1, 0x20001));
}

TEST(MachO, DoesNotReadASignatureOverAndOver)
{
    constexpr std::size_t kCommandSize = 16;
    constexpr std::size_t kCopies = 100;
    Bytes image = Fixture("one-directory");
    const std::size_t signature = vyr::AsText(image).find("\xFA\xDE\x0C\xC0");
    const std::size_t commandsEnd = 32 + vyr::LoadLe<std::uint32_t>(image, 20);
    for (std::size_t i = 0; i < kCopies; ++i)
        std::copy_n(&image[commandsEnd - kCommandSize], kCommandSize, &image[commandsEnd + i * kCommandSize]);
    vyr::StoreLe<std::uint32_t>(image, 20, vyr::LoadLe<std::uint32_t>(image, 20) + kCopies * kCommandSize);

    int reads = 0;
    const auto countReads = [&](std::uint64_t at, std::uint32_t) {
        reads += at == signature;
        return vyr::sOK;
    };
    EXPECT_EQ(VerifierHarness().Verify(vyr::MakeObject<WatchedStream>(image, countReads).get()).Masked(), kMalformed);
    EXPECT_LT(reads, 10);
}

TEST(MachO, IsNotTrustedWhenItsPagesCannotBeRead)
{
    const Bytes image = Fixture("one-directory");
    const std::size_t codeSize = vyr::AsText(image).find("\xFA\xDE\x0C\xC0");
    const auto failPages = [&](std::uint64_t at, std::uint32_t size) {
        return at == 0 && size == codeSize ? vyr::errMedia : vyr::sOK;
    };
    VerifierHarness harness;
    const Verdict verdict = harness.Verify(vyr::MakeObject<WatchedStream>(image, failPages).get());
    EXPECT_EQ(verdict.code, vyr::errMedia);
    EXPECT_FALSE(Verdict(vyr::sFalse, verdict.flags).IsTrusted());
}

} // namespace
} // namespace test
