// How the verifier deals with its caller and its host: streams, hints, temporary copies and the host's own verifiers.
#include "fixtures.h"

#include <crypto/file_signature_verifier/custom_signature_verifiers.h>
#include <crypto/signature_checking/certificate_checker_sinks.h>
#include <gtest/gtest.h>
#include <host/streams.h>
#include <nimbra/feature_flags.h>
#include <os/process.h>
#include <support/bytes.h>
#include <support/host_file.h>
#include <support/watched_stream.h>
#include <vyr/text/encoding.h>

#include <filesystem>
#include <regex>

namespace test {
namespace {

using namespace filesystem_services;
using authenticode::FileFormat;
using crypto::signature_checking::FileHashType;

// The first byte of the fixtures' one section, which the digest reads, and the guard once more, as 7z told a kind's
// type searches every byte of an image for a header whose reading may carry it on into the certificate table.
constexpr std::uint64_t kSectionData = 0x200;

vyr::intrusive_ptr<vyr::IIO> Watch(Bytes bytes, WatchedStream::Watcher onRead)
{
    return vyr::MakeObject<WatchedStream>(std::move(bytes), std::move(onRead));
}

vyr::intrusive_ptr<vyr::IIO> WithUnreadableSection(std::string_view name)
{
    return Watch(Fixture(name), [](std::uint64_t position, std::uint32_t size) {
        return position <= kSectionData && kSectionData < position + size ? vyr::errMedia : vyr::sOK;
    });
}

/// Trusts the RSA signer explicitly, and answers the first report of a format with `firstAnswer`.
class ListeningChecker
    : public vyr::Extends<host::CertificateChecker, crypto::signature_checking::ICertificateCheckerFileFormat>
{
public:
    explicit ListeningChecker(vyr::result_t firstAnswer = vyr::sOK) : answer_(firstAnswer)
    {
        SetStatus({Pki("rsa.pem")}, Status::ExplicitlyTrusted);
    }

    vyr::result_t SetFileFormat(FileFormat format) override
    {
        formats.push_back(format);
        return std::exchange(answer_, vyr::sOK);
    }

    vyr::IObject* AsObject() { return static_cast<crypto::crypto_provider::ICertificateChecker2*>(this); }

    std::vector<FileFormat> formats;

private:
    vyr::result_t answer_;
};

TEST(Pipeline, WithdrawsTrustWhenTheContentWasNotCompared)
{
    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(WithUnreadableSection("rsa-sha256.exe").get()), Verdict(vyr::errMedia, 0x9001));

    const auto failing = vyr::MakeObject<ListeningChecker>(vyr::errUnexpected);
    harness.settings.checker = failing->AsObject();
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha256.exe")), Verdict(vyr::errUnexpected, 0x8001));
}

TEST(Pipeline, TellsTheCheckerTheFormat)
{
    VerifierHarness harness;
    const auto checker = vyr::MakeObject<ListeningChecker>();
    harness.settings.checker = checker->AsObject();
    for (const char* name : {"unsigned.exe", "rsa-sha256.cab", "make.sh"})
        harness.Verify(Fixture(name));
    EXPECT_EQ(checker->formats,
              (std::vector{FileFormat::PortableExecutable, FileFormat::Cabinet, FileFormat::Unknown}));
}

TEST(Pipeline, SparesTheSecondReadWithAHint)
{
    VerifierHarness harness;
    ASSERT_EQ(harness.Verify(Fixture("rsa-sha384.exe")), kTrusted);
    EXPECT_EQ(FileHashType{harness.result.hashHint.id}, FileHashType::Sha384);

    // With the hint the digest reads nothing, and the guard reads the section all the same: once for the headers that
    // 7z told a kind's type takes there, once as GNU cpio reads the file from its start, once as the covered bytes
    // in front of the room that a header which states its size may start in, and once each as 7z told -ttar and -tcpio
    // look for the first archive that they open.
    harness.settings.hashHint = harness.result.hashHint;
    std::size_t sectionReads = 0;
    const auto counted = Watch(Fixture("rsa-sha384.exe"), [&sectionReads](std::uint64_t position, std::uint32_t size) {
        sectionReads += position <= kSectionData && kSectionData < position + size ? 1 : 0;
        return vyr::sOK;
    });
    EXPECT_EQ(harness.Verify(counted.get()), kTrusted);
    EXPECT_EQ(sectionReads, 5U);
    EXPECT_EQ(harness.result.hashHint, harness.settings.hashHint);
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha256.exe")), kTrusted);
    EXPECT_EQ(FileHashType{harness.result.hashHint.id}, FileHashType::Combined);

    harness.settings.hashHint.digest[0] ^= 1;
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha384.exe")), kTampered);
    harness.settings.hashHint.digest.pop_back();
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha384.exe")), Verdict(vyr::sFalse, 0x81));
}

TEST(Verifier, ServesAllThreeVersions)
{
    VerifierHarness harness;
    const vyr::u16string_t path = vyr::text::ToUtf16(FixturePath("rsa-sha256.exe"));

    // The first version has no checker, so nothing is trusted.
    const auto first = vyr::query_interface_cast<IFileSignatureVerifier>(&harness.verifier.GetVerifier());
    VerificationResult firstResult;
    EXPECT_EQ(first->VerifySignatureByFilename(path, &harness.settings, &firstResult), vyr::sFalse);
    EXPECT_EQ(firstResult.flags.Bits(), kUnknownRoot.flags);
    EXPECT_EQ(firstResult.signatureInfo.commonName, u"Example RSA Signer");

    const auto third = vyr::query_interface_cast<IFileSignatureVerifier3>(first);
    VerificationResult3 result;
    result.signatures.resize(2);
    EXPECT_EQ(third->VerifySignatureByFilename(path.c_str(), &harness.settings, &result), vyr::sOK);
    EXPECT_EQ(result.signatures.size(), 2U);

    result.verdictLifetime = 600;
    EXPECT_EQ(third->VerifySignatureByIo(nullptr, &harness.settings, &result), vyr::errInvalidArgument);
    EXPECT_TRUE(result.flags.Empty());
    EXPECT_EQ(result.verdictLifetime, 0U);
    EXPECT_EQ(third->VerifySignatureByFilename(nullptr, &harness.settings, &result), vyr::errInvalidArgument);
    EXPECT_EQ(third->VerifySignatureByFilename(path.c_str(), nullptr, &result), vyr::errInvalidArgument);
    EXPECT_EQ(third->VerifySignatureByFilename(path.c_str(), &harness.settings, nullptr), vyr::errInvalidArgument);
    EXPECT_EQ(harness.VerifyFile(FixturePath("absent")), Verdict(vyr::errFileNotFound, 0));
}

TEST(Verifier, NeedsAClockAndLeavesNothingAlive)
{
    const host::Host host;
    EXPECT_EQ(VerifierHarness().Verify(Fixture("stamped.exe")).code, vyr::sOK);
    host.GetLocator().Register<crypto::current_time_provider::ICurrentTimeProvider>(nullptr);
    EXPECT_THROW(host.Create<IFileSignatureVerifier2>(kFileSignatureVerifierClassId), host::Error);
    EXPECT_TRUE(host.CanUnloadModule());
}

TEST(Verifier, HasTheHostOpenAFileThatItIsDenied)
{
    const TempFolder denied;
    EXPECT_EQ(VerifierHarness().VerifyFile(denied.Path()), Verdict(vyr::errInterfaceNotSupported, 0));

    HostFile file(Fixture("rsa-sha256.exe"));
    VerifierHarness harness({.roots = {Pki("root.pem")}}, kTestTime, [&](host::Host& host) {
        host.GetLocator().Register<vyr::IGRootProvider>(file.MakeRootProvider());
    });
    EXPECT_EQ(harness.VerifyFile(denied.Path()), kTrusted);
    EXPECT_EQ(file.name, denied.Path());
    EXPECT_EQ(file.values[vyr::host_property::kAccessMode], 0x4000001U);
    EXPECT_EQ(file.closed, 1);

    // The first attempt has taken the digest of the intact file when it is denied.
    file.content[kSectionData] ^= 1;
    const auto denying = vyr::MakeObject<ListeningChecker>(vyr::errAccessDenied);
    harness.settings.checker = denying->AsObject();
    EXPECT_EQ(harness.VerifyFile(FixturePath("rsa-sha256.exe")), Verdict(vyr::sFalse, 0x28061));

    file.openResult = vyr::errLocked;
    EXPECT_EQ(harness.VerifyFile(denied.Path()), Verdict(vyr::errExceptionHasNoResultCode, 0));
    EXPECT_EQ(file.closed, 3);
}

class TemporaryCopy : public testing::Test
{
protected:
    TemporaryCopy() { os::SetVariable("TempIODirectory", folder_.Path()); }
    ~TemporaryCopy() override { unsetenv("TempIODirectory"); }

    /// Verifies a file of no known format, and notes the copies that exist while it is read.
    Verdict Verify(const std::string& name, vyr::result_t readResultOnceCopying = vyr::sOK)
    {
        copies_.clear();
        const auto stream = Watch(Bytes(100, 'x'), [&](std::uint64_t, std::uint32_t) {
            for (const std::string& path : ListFolder(folder_.Path()))
                copies_.emplace(path.substr(folder_.Path().size()), std::filesystem::status(path).permissions());
            return copies_.empty() ? vyr::sOK : readResultOnceCopying;
        });
        const Verdict verdict = harness_.Verify(vyr::CreateNamedFileIo(stream, vyr::text::ToUtf16(name)).get());
        EXPECT_TRUE(ListFolder(folder_.Path()).empty());
        return verdict;
    }

    TempFolder folder_;
    VerifierHarness harness_;
    std::map<std::string, std::filesystem::perms> copies_;
};

TEST_F(TemporaryCopy, IsPrivateAndAlwaysRemoved)
{
    EXPECT_EQ(Verify("/nowhere/notes.txt"), kUnsigned);
    ASSERT_EQ(copies_.size(), 1U);
    EXPECT_TRUE(std::regex_match(copies_.begin()->first, std::regex("/ioc[-0-9A-F]{36}\\.txt")));
    EXPECT_EQ(copies_.begin()->second, std::filesystem::perms{0600});

    EXPECT_EQ(Verify("notes.d/../x", vyr::errMedia), Verdict(vyr::errMedia, 0));
    ASSERT_EQ(copies_.size(), 1U);
    EXPECT_EQ(copies_.begin()->first.find('.'), std::string::npos);

    os::SetVariable("TempIODirectory", folder_ / "absent");
    EXPECT_EQ(Verify("notes.txt"), Verdict(vyr::errMoreThan, 0));
}

TEST_F(TemporaryCopy, IsSparedWhenTheHostPrefersThat)
{
    struct AllFeatures : vyr::Implements<nimbra::feature_flags::IFeatureFlags>
    {
        vyr::result_t IsFeatureEnabled(std::string_view) override { return vyr::sOK; }
    };
    harness_.host.GetLocator().Register<nimbra::feature_flags::IFeatureFlags>(vyr::MakeObject<AllFeatures>());

    EXPECT_EQ(Verify(FixturePath("make.sh")), kUnsigned);
    EXPECT_TRUE(copies_.empty());
    EXPECT_EQ(Verify(FixturePath("absent")), kUnsigned);
    EXPECT_EQ(copies_.size(), 1U);
}

/// Trusts whatever it is asked about.
struct RawVerifier : vyr::Implements<crypto::raw_external_signature::IRawExternalSignatureVerifier>
{
    vyr::result_t Verify(IStreamReader*, VerificationRequest* request) override
    {
        signature = vyr::AsText(request->rawExternalSignature);
        digest = ToHex(request->rawExternalSha256.digest);
        request->result->flags = VerificationResultFlags(0x80000DU);
        return answer;
    }

    vyr::result_t answer = vyr::sFalse;
    std::string signature;
    std::string digest;
};

TEST(RawExternalSignature, GoesToTheHostsVerifier)
{
    const auto raw = vyr::MakeObject<RawVerifier>();
    VerifierHarness harness({}, kTestTime, [&](host::Host& host) {
        host.GetLocator().Register<crypto::raw_external_signature::IRawExternalSignatureVerifier>(raw);
    });
    const TempFolder folder;
    const std::string path = folder / "data";
    WriteFile(path, "abc");
    EXPECT_EQ(harness.VerifyFile(path), kUnsigned);
    WriteFile(path + ".sign", std::string((4 << 20) + 1, 's'));
    EXPECT_EQ(harness.VerifyFile(path), kUnsigned);

    WriteFile(path + ".sign", "the signature");
    EXPECT_EQ(harness.Verify(host::OpenFile(path).get()), Verdict(vyr::sOK, 0x80000D));
    EXPECT_EQ(raw->signature, "the signature");
    EXPECT_EQ(raw->digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    raw->answer = vyr::errNotSupported;
    EXPECT_EQ(harness.VerifyFile(path), Verdict(vyr::errNotSupported, 0x1));
    harness.settings.flags = VerificationFlag::DontLookupCatalogs;
    EXPECT_EQ(harness.VerifyFile(path), Verdict(vyr::sFalse, 0x80000));
}

/// Made by forge_room.py: trusted by its embedded signature, with a zip in its unsigned attributes. Whichever step
/// fails after that signature set trust (here the host's verifier, which claims a signature over the whole file and
/// fails), the verdict that ends the call is the guard's.
TEST(RawExternalSignature, AFailureAfterTrustStillMeetsTheGuard)
{
    const auto raw = vyr::MakeObject<RawVerifier>();
    raw->answer = vyr::errNotSupported;
    VerifierHarness harness({.roots = {Pki("root.pem")}}, kTestTime, [&](host::Host& host) {
        host.GetLocator().Register<crypto::raw_external_signature::IRawExternalSignatureVerifier>(raw);
    });
    const TempFolder folder;
    const std::string path = folder / "room.exe";
    WriteFile(path, Fixture("zip-in-unsigned-attributes.exe"));
    WriteFile(path + ".sign", "the signature");
    const Verdict verdict = harness.VerifyFile(path);
    EXPECT_EQ(verdict.code, vyr::errNotSupported);
    EXPECT_FALSE(verdict.IsTrusted()) << verdict;
    EXPECT_EQ(raw->signature, "the signature") << verdict;
}

} // namespace
} // namespace test
