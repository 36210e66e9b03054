/*
 * Checks that an ELF file counts as signed only through a verifier that the host registers in its
 * locator. One fake verifier serves the whole table: each row sets its answer, then runs the same
 * bytes through the same harness.
 */
#include <crypto/file_signature_verifier/custom_signature_verifiers.h>
#include <gtest/gtest.h>
#include <support/bytes.h>
#include <support/verifier_harness.h>

namespace test {
namespace {

using namespace filesystem_services;
using crypto::elf_custom_signature::IElfCustomSignatureVerifier;
using enum VerificationResultFlag;

// The octal escape ends after three digits, whereas \x7F would take in the E that follows.
const Bytes kElf = ToBytes("\177ELF and whatever else the host's verifier may want to find in the file");

struct FixedVerifier : vyr::Implements<IElfCustomSignatureVerifier>
{
    vyr::result_t Verify(IStreamReader* reader, VerificationRequest* request) override
    {
        EXPECT_EQ(reader->GetSize(), kElf.size());
        request->result->flags = flags;
        return code;
    }

    vyr::result_t code = vyr::sOK;
    VerificationResultFlags flags;
};

TEST(Elf, IsUnsignedWithoutTheHostsVerifier)
{
    EXPECT_EQ(VerifierHarness().Verify(kElf), Verdict(1, 0));
}

TEST(Elf, GetsTheCustomVerdictOfTheHostsVerifier)
{
    const auto verifier = vyr::MakeObject<FixedVerifier>();
    VerifierHarness harness(
        {}, kTestTime, [&](host::Host& host) { host.GetLocator().Register<IElfCustomSignatureVerifier>(verifier); });

    // A success without CustomSignature ends as unsigned, {1, 0}, even with Trusted set. With
    // errMedia the code comes through, but of the three flags just Signed, 0x1, remains.
    const std::tuple<vyr::result_t, VerificationResultFlags, Verdict> cases[] = {
        {vyr::sOK, Signed | Trusted | CustomSignature, {0, 0x800005}},
        {vyr::sFalse, Signed | Untrusted | CustomSignature, {1, 0x800041}},
        {vyr::sOK, Signed | Trusted, {1, 0}},
        {vyr::errMedia, Signed | Trusted | CustomSignature, {vyr::errMedia, 0x1}},
    };
    for (const auto& [code, flags, expected] : cases)
    {
        verifier->code = code;
        verifier->flags = flags;
        EXPECT_EQ(harness.Verify(kElf), expected) << flags.Bits();
    }
}

} // namespace
} // namespace test
