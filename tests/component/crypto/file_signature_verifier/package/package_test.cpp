/*
 * Checks package signatures at three levels: the .p7x file judged alone by the verifier, the
 * processor that ties a block map to its signature and checks files block by block, and the
 * command that does this for a folder. The fixture's Open has to succeed before Verify or Enum,
 * since it fills the processor that they use. Opening does not establish trust: that verdict comes
 * from the harness. File contents are generated by Content, so the fixtures need to hold just
 * block maps and signatures.
 */
#include <crypto/file_signature_verifier/application_package_processor.h>
#include <gtest/gtest.h>
#include <host/streams.h>
#include <support/bytes.h>
#include <support/command.h>
#include <support/verifier_harness.h>

namespace test {
namespace {

using namespace filesystem_services;

std::string Fixture(const std::string& name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/package/fixtures/" + name);
}

// The pattern repeats after 251 bytes, which does not divide the block size: block 0 starts with
// 0, block 1 with 65536 % 251 = 25. Neighbouring blocks therefore differ, and one cannot pass for
// the other.
Bytes Content(std::size_t size)
{
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<std::uint8_t>(i % 251);
    return content;
}

struct Package : testing::Test
{
    // The factory is another interface of the verifier that the harness holds. The result lands in
    // the fixture's processor, which later calls of Verify use.
    vyr::result_t Open(const Bytes& blockMap, const Bytes& signature)
    {
        return vyr::query_interface_cast<IApplicationPackageProcessorFactory>(&harness.verifier.GetVerifier())
            ->CreateApplicationPackageProcessor(host::OpenMemory(blockMap).get(), host::OpenMemory(signature).get(),
                                                processor.put());
    }

    vyr::result_t Open(const std::string& name)
    {
        return Open(ReadFile(Fixture(name + ".xml")), ReadFile(Fixture(name + ".p7x")));
    }

    vyr::result_t Verify(std::uint32_t context, const Bytes& content)
    {
        return processor->Verify(host::OpenMemory(content).get(), &context);
    }

    // Declared before the processor, so that the processor is released while the harness still
    // exists.
    VerifierHarness harness;
    vyr::intrusive_ptr<IApplicationPackageProcessor> processor;
};

TEST_F(Package, SignatureFileIsJudgedOnItsOwn)
{
    Bytes signature = ReadFile(Fixture("sizes.p7x"));
    EXPECT_EQ(harness.Verify(signature), Verdict(0, 0x29005));
    EXPECT_EQ(harness.VerifyFile(Fixture("forged.p7x")), Verdict(1, 0x21041));
    EXPECT_EQ(harness.Verify(ToBytes("PKCX")), Verdict(1, 0));
    EXPECT_EQ(harness.Verify(ToBytes("PKCX and no signature")), Verdict(1, 0));

    // Flips one bit in the last byte, which leaves the length and the leading mark as they were.
    signature.back() ^= 1;
    EXPECT_EQ(harness.Verify(signature), Verdict(1, 0x29061));
}

/// 7z opens the archive in an unsigned attribute of a signature that osslsigncode verified in its package, and the one
/// behind another.
TEST_F(Package, SignatureFileHoldsNoArchiveWhereItsSignerLeavesRoom)
{
    EXPECT_EQ(harness.VerifyFile(Fixture("7z-in-attribute.p7x")), Verdict(1, 0x29061));
    EXPECT_EQ(harness.VerifyFile(Fixture("7z-appended.p7x")), Verdict(1, 0x29061));
}

TEST_F(Package, AGenuineSignatureDoesNotVouchForAForgedOneBeforeIt)
{
    Bytes forgery = ReadFile(Fixture("forged.p7x"));
    const Bytes genuine = ReadFile(Fixture("sizes.p7x"));
    // Skips the four bytes of the PKCX mark, so that the genuine encoding follows directly on the
    // forged one.
    forgery.insert(forgery.end(), genuine.begin() + 4, genuine.end());

    // The block map fits the forged signature in front, so opening succeeds; the verdict is the
    // one that forged.p7x gets by itself, whatever is appended.
    EXPECT_EQ(Open(ReadFile(Fixture("forged.xml")), forgery), vyr::sOK);
    EXPECT_EQ(harness.Verify(forgery), Verdict(1, 0x21041));
}

TEST_F(Package, ListsItsFilesAndChecksEveryBlock)
{
    // The sizes sit on the edges of 64 KiB blocks: no block, exactly one, one and a part, and 17
    // blocks plus a single byte (17 * 65536 + 1 = 1114113).
    const std::pair<std::u16string_view, std::size_t> files[] = {
        {u"empty", 0}, {u"block", 65536}, {u"sub\\partial", 100000}, {u"chunks", 1114113}};
    ASSERT_EQ(Open("sizes"), vyr::sOK);
    vyr::intrusive_ptr<IApplicationPackageEnumerator> enumerator;
    ASSERT_EQ(processor->Enum(enumerator.put()), vyr::sOK);

    ApplicationPackageFileInfo file;
    for (const auto& [name, size] : files)
    {
        SCOPED_TRACE(size);
        ASSERT_EQ(enumerator->Next(&file), vyr::sOK);
        EXPECT_TRUE(file.name == name);
        EXPECT_EQ(Verify(file.context, Content(size)), vyr::sOK);
        EXPECT_EQ(Verify(file.context, Content(size + 1)), vyr::sFalse);
        // An empty file has no last byte to change, and size - 1 would wrap around to a huge
        // length.
        if (size == 0)
            continue;

        Bytes changed = Content(size);
        changed.back() ^= 1;
        EXPECT_EQ(Verify(file.context, changed), vyr::sFalse);
        EXPECT_EQ(Verify(file.context, Content(size - 1)), vyr::sFalse);
    }
    EXPECT_EQ(enumerator->Next(&file), vyr::sFalse);
    // Contexts count from 0, so 4 is the first that names no file. That is an error, unlike
    // sFalse, which reports content that differs.
    EXPECT_TRUE(vyr::FAILED(Verify(std::size(files), {})));

    // The enumerator has to go on working after the fixture lets go of the processor.
    processor.reset();
    EXPECT_EQ(enumerator->Reset(), vyr::sOK);
    EXPECT_EQ(enumerator->Next(&file), vyr::sOK);
    EXPECT_EQ(file.context, 0u);
}

TEST_F(Package, BlocksFollowTheHashMethodOfTheBlockMap)
{
    ASSERT_EQ(Open("sha512"), vyr::sOK);
    EXPECT_EQ(Verify(0, Content(10)), vyr::sOK);
}

TEST_F(Package, NeedsTheBlockMapThatTheSignatureStates)
{
    const Bytes blockMap = ReadFile(Fixture("sizes.xml"));
    Bytes signature = ReadFile(Fixture("sizes.p7x"));
    EXPECT_EQ(Open(ReadFile(Fixture("forged.xml")), signature), vyr::errInvalidSignature);
    // Three bytes are too few even for the mark, and the next case is one byte over 1 MiB; both
    // are refused for their size.
    EXPECT_EQ(Open(blockMap, ToBytes("PKC")), vyr::errInvalidSize);
    EXPECT_EQ(Open(blockMap, Bytes((1 << 20) + 1)), vyr::errInvalidSize);
    signature[3] = 'x';
    EXPECT_EQ(Open(blockMap, signature), vyr::errInvalidSignature);
    // None of the failed calls may leave a processor behind.
    EXPECT_FALSE(processor);
}

/// The status, and the verdict word of each line.
std::string CheckFolder(const std::string& name, const std::string& folder, const std::string& signature = "")
{
    // The echo adds the tool's status as a last line, because the pipeline's own status would be
    // that of paste. cut keeps the first word of each line and paste joins them, giving for
    // instance "trusted trusted trusted 0".
    return RunShell("(" + BuildPath("bin/vyrcheck") + " package --at " + kTestTime + " --root " + Pki("root.pem") +
                    " --p7x " + (signature.empty() ? Fixture(name + ".p7x") : signature) + " --block-map " +
                    Fixture(name + ".xml") + " " + folder + " 2>/dev/null; echo $?) | cut -d' ' -f1 | paste -sd' '")
        .output;
}

TEST(PackageCommand, TrustsOnlyWhatATrustedSignatureCovers)
{
    const TempFolder top;
    const std::string folder = top / "package";
    WriteFile(top / "outside", Content(10));
    WriteFile(folder + "/small", Content(10));
    // The signatures vouch for the content types of the packages that they were made in, which osslsigncode wrote as it
    // did for the package that it signed with these.
    const CommandResult contentTypes = RunShell(
        "python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' " +
        SourcePath("tests/component/crypto/file_signature_verifier/zip/fixtures/rsa.msix") + " '[Content_Types].xml'");
    ASSERT_EQ(contentTypes.status, 0);
    WriteFile(folder + "/[Content_Types].xml", contentTypes.output);
    EXPECT_EQ(CheckFolder("sha512", folder), "trusted trusted trusted 0\n");
    EXPECT_EQ(CheckFolder("forged", folder), "untrusted untrusted untrusted 1\n");
    // Every line says trusted and the status is still 2, so the words alone do not tell the
    // outcome.
    EXPECT_EQ(CheckFolder("escaping", folder), "trusted trusted trusted 2\n");

    WriteFile(folder + "/sub/partial", Content(100000));
    WriteFile(folder + "/block", Content(10));
    // In order: the signature, then empty (not written), block (10 bytes instead of 65536),
    // sub\partial (as signed), chunks (not written), the content types, and small, which this
    // block map does not list.
    EXPECT_EQ(CheckFolder("sizes", folder), "trusted missing tampered trusted missing trusted unlisted 1\n");
    // The same signature, with an archive behind its encoding that 7z told no type finds there.
    const std::string forged =
        SourcePath("tests/component/crypto/file_signature_verifier/fixtures/cpio-behind-encoding.p7x");
    // Files that match drop from trusted to untrusted along with the signature, while missing and
    // tampered ones keep their word.
    EXPECT_EQ(CheckFolder("sizes", folder, forged),
              "tampered missing tampered untrusted missing untrusted unlisted 1\n");
    // Emptying the content types changes their own word, the sixth, and no other.
    WriteFile(folder + "/[Content_Types].xml", "");
    EXPECT_EQ(CheckFolder("sizes", folder), "trusted missing tampered trusted missing tampered unlisted 1\n");
}

} // namespace
} // namespace test
