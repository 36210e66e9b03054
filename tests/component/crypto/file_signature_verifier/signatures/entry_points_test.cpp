/*
 * Calls the inner entry points of signature verification directly, with input that a whole file
 * would rarely produce. A test sets up the checker, settings or provider, takes a record from
 * NewRecord, fills in what the entry point expects and calls it, then reads the verdict from
 * result_. Some entry points return success for a bad signature as well, so the flags have to be
 * checked and not just the code. Signatures are made by openssl, while small fakes play the
 * system's verifier and the catalogues.
 */
#include "signature_test.h"

#include "signatures/authenticode/authenticode_verifier_base.h"
#include "signatures/authenticode/chain_reputation.h"
#include "signatures/authenticode/hash_verifier.h"
#include "signatures/authenticode/signature_processor.h"
#include "signatures/authenticode/system_verdict.h"

#include <crypto/asn1/der/oids.h>
#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <support/command.h>

namespace filesystem_services::authenticode {
namespace {

namespace der = crypto::asn1::der;
namespace provider = crypto::crypto_provider;
using provider::SignedDataFlag;

class EntryPoints : public SignatureTest
{
protected:
    vyr::intrusive_ptr<ICertificate> Certificate(const char* name) const
    {
        vyr::intrusive_ptr<ICertificate> certificate;
        provider_->CreateCertificate(test::PkiCertificate(name), certificate.put());
        return certificate;
    }

    /// Runs "openssl dgst -sha256" over listed.txt.
    test::Bytes Digest(const std::string& options) const
    {
        // The / binds tighter than +, so the output path is complete before the command is joined.
        // With -sign the file holds a signature, with -binary the bare 32-byte digest; each call
        // overwrites the last.
        test::RunShell("openssl dgst -sha256 " + options + " -out " + folder_ / "out" + " " + Fixture("listed.txt"));
        return test::ReadFile(folder_ / "out");
    }

    const test::TempFolder folder_;
    // Can be built from host_ because the base class is constructed before this member.
    SignatureProcessor processor_{host_.Locator(), nullptr};
};

TEST_F(EntryPoints, ADetachedSignatureIsHeldToTheCallersContent)
{
    const std::tuple<const char*, const char*, vyr::result_t> cases[] = {
        {"detached.p7s", "listed.txt", vyr::sOK},
        {"detached.p7s", "intruder.txt", vyr::sFalse},
        {"detached-behind-content.p7s", "listed.txt", vyr::sOK},
        // The outer signature brings along the content that the nested one signs.
        {"detached-behind-content.p7s", "intruder.txt", vyr::sFalse},
    };
    for (const auto& [signature, content, code] : cases)
    {
        SignatureVerificationData data = NewRecord();
        // The flag and the content have to be in the record before the call, since a detached
        // signature does not bring the content that it signs.
        data.state.Set(StateFlag::DetachedContent);
        data.signatureDetails.content = vyr::Bytes(vyr::ByteRange(test::ReadFile(Fixture(content))));
        EXPECT_EQ(processor_.VerifySignedData(test::ReadFile(Fixture(signature)), data), code) << signature << content;
        // The Detached flag is required only of signatures that pass; a failed row may leave it
        // unset.
        EXPECT_TRUE(code != vyr::sOK || data.signatureDetails.flags.Has(SignedDataFlag::Detached));
    }
}

// Two signatures are placed back to back, the first from a signer who is not trusted. For P7x the
// good second one helps only if it signs the same content as the first, as rsa-sha256.exe's does
// and ec-sha256.exe's does not.
TEST_F(EntryPoints, APackageSignatureFileIsJudgedByWhatItsFirstSignatureSigns)
{
    // Cuts the signature out of an image, without the padding behind it, so that another can
    // follow directly.
    const auto signatureOf = [](const char* image) {
        const test::Bytes file = test::ReadFile(Image(image));
        // The value at 60 is the offset of the PE header. The entry of the certificate table lies
        // 24 + 96 + 32 = 152 bytes behind it in a 32-bit image and 24 + 112 + 32 = 168 in a 64-bit
        // one. The first letter of the name tells them apart, so a new image has to fit that
        // scheme.
        const std::size_t directory = vyr::LoadLe<std::uint32_t>(file, 60) + (image[0] == 'e' ? 152 : 168);
        // This directory entry holds a file offset, not a memory address; the 8 bytes skipped are
        // the header in front of the signature.
        const vyr::ByteRange table = vyr::ByteRange(file).subspan(vyr::LoadLe<std::uint32_t>(file, directory) + 8);
        // Assumes a DER length in the two-byte form: a tag, a marker and two length bytes, then
        // the body. A length field of 0x0510 gives 4 + 1296 = 1300 bytes.
        return test::Bytes(table.begin(), table.begin() + 4 + vyr::LoadBe<std::uint16_t>(table, 2));
    };
    const std::tuple<const char*, FileFormat, vyr::result_t> cases[] = {
        {"rsa-sha256.exe", FileFormat::P7x, vyr::sOK},
        {"ec-sha256.exe", FileFormat::P7x, vyr::sFalse},
        // Here the digest of the best signature goes on to be compared with the file.
        {"ec-sha256.exe", FileFormat::PortableExecutable, vyr::sOK},
    };
    for (const auto& [second, format, code] : cases)
    {
        test::Bytes both = signatureOf("stranger.exe");
        const test::Bytes genuine = signatureOf(second);
        // The order is the point of the test: the signature that is not trusted has to come first.
        both.insert(both.end(), genuine.begin(), genuine.end());

        SignatureVerificationData data = NewRecord();
        data.fileFormat = format;
        EXPECT_EQ(processor_.VerifySignedData(both, data), code) << second;
    }
}

TEST_F(EntryPoints, PaddingIsNoSignature)
{
    SignatureVerificationData data = NewRecord();
    // Zeros count as no signature at all, while other bytes that cannot be parsed leave a mark in
    // the flags. The return code is the same for both.
    EXPECT_EQ(processor_.VerifySignedData(test::Bytes(20), data), vyr::sFalse);
    EXPECT_EQ(result_.Flags(), "0x0");
    EXPECT_EQ(processor_.VerifySignedData(test::Bytes(21, 0xFF), data), vyr::sFalse);
    EXPECT_EQ(result_.Flags(), "0x81");
}

// The rows show which input counts. Either a digest or the content is enough alone, but a digest
// that is present wins: 32 wrong bytes fail even beside the right content. With neither, the
// signature fails.
TEST_F(EntryPoints, AParsedSignatureCoversItsDigestOrElseItsContent)
{
    const test::Bytes signer = test::PkiCertificate("rsa");
    const test::Bytes issuer = test::PkiCertificate("ca");
    const test::Bytes signature = Digest("-sign " + test::PkiPath("rsa.key"));
    const test::Bytes content = test::ReadFile(Fixture("listed.txt"));
    const std::tuple<test::Bytes, test::Bytes, const char*> cases[] = {{{}, content, "0x9005"},
                                                                       {Digest("-binary"), {}, "0x9005"},
                                                                       {test::Bytes(32), content, "0x9061"},
                                                                       {{}, {}, "0x9061"}};
    for (const auto& [digest, signedBytes, flags] : cases)
    {
        SignatureVerificationData data = NewRecord();
        SignatureDetails& details = data.signatureDetails;
        details.certificates = {signer, issuer};
        details.digestAlgorithm = der::digest_algorithms::Sha256();
        details.signerSignature = {der::signature_algorithms::Sha256WithRsa(), {}, signature};
        // An empty value here means that no digest was given, and the content is hashed instead.
        details.catalogContentHash = vyr::Bytes(vyr::ByteRange(digest));
        details.content = vyr::Bytes(vyr::ByteRange(signedBytes));

        // There are two certificates, so position 2 is out of range. The refused call must not
        // spoil the record for the next one.
        EXPECT_EQ(processor_.VerifyParsedSignature(2, 2, data), vyr::errInvalidArgument);
        // Returns sOK for the failing rows too; only the flags tell them apart.
        EXPECT_EQ(processor_.VerifyParsedSignature(0, 2, data), vyr::sOK);
        EXPECT_EQ(result_.Flags(), flags);
    }
}

TEST_F(EntryPoints, ARawSignatureNeedsOneOfTheKeys)
{
    const test::Bytes digest = Digest("-binary");
    // The return code is dropped on purpose, since the comparison is on the flags. Each call takes
    // a new record, so no verdict carries over.
    const auto verify = [&](const Certificates& certificates, const test::Bytes& signature) {
        SignatureVerificationData data = NewRecord();
        processor_.VerifyRawSignature(certificates, signature, digest, data);
        return result_.Flags();
    };

    // The matching RSA key stands second, so the search has to go on after the EC key fails. The
    // key kind checked below shows which one was used.
    const Certificates both{Certificate("ec"), Certificate("rsa")};
    EXPECT_EQ(verify(both, Digest("-sign " + test::PkiPath("rsa.key"))), "0x80000d");
    EXPECT_EQ(result_.signerKey.publicKeyKind, PublicKeyType::Rsa);
    EXPECT_EQ(verify(both, Digest("-sign " + test::PkiPath("stranger.key"))), "0x800061");

    test::Bytes padded = Digest("-sign " + test::PkiPath("ec.key"));
    // resize appends two zero bytes, which are accepted as padding behind the signature. Once the
    // last byte is 1, the same length is rejected.
    padded.resize(padded.size() + 2);
    EXPECT_EQ(verify(both, padded), "0x80000d");
    EXPECT_EQ(verify({}, padded), "0x800061");
    padded.back() = 1;
    EXPECT_EQ(verify(both, padded), "0x800061");
}

TEST_F(EntryPoints, ABareKeyIsWhatTheCheckerSays)
{
    const test::Bytes key{1, 2, 3};
    // Only the first element names its type; the type of the whole list is deduced from it, so it
    // cannot be shortened to plain braces.
    for (const auto& [status, flags] : {std::pair{CertificateStatus::Unknown, "0x40"},
                                        {CertificateStatus::Untrusted, "0x40"},
                                        {CertificateStatus::Trusted, "0x4"},
                                        {CertificateStatus::ExplicitlyTrusted, "0xc"}})
    {
        // The 300 is the lifetime of the checker's answer and has to arrive unchanged in the
        // result.
        checker_->statuses[u""] = {status, 300};
        SignatureVerificationData data = NewRecord();
        EXPECT_EQ(processor_.VerifyPublicKey(PublicKeyType::Rsa, key, data), vyr::sOK);
        EXPECT_EQ(result_.Flags(), flags);
        EXPECT_EQ(result_.verdictLifetime, 300U);
    }

    // Without a checker nobody can vouch for the key, which must end like the Unknown status. The
    // setting is changed before NewRecord is called.
    settings_.checker = nullptr;
    SignatureVerificationData data = NewRecord();
    processor_.VerifyPublicKey(PublicKeyType::Rsa, key, data);
    EXPECT_EQ(result_.Flags(), "0x40");
}

/// What a system that verifies files would hand back.
struct SystemResult : vyr::Implements<IFileVerificationResult>
{
    vyr::result_t GetCertificateChain(ICertificateChain** chain) override { return Give(content, chain); }
    vyr::result_t GetCounterSignatureChain(ICertificateChain** chain) override { return Give(timestamp, chain); }

    // There is a signing time only with a timestamp chain; otherwise the output is left untouched
    // and errNotFound is returned.
    vyr::result_t GetSigningTime(TimeValue* time) override
    {
        if (timestamp)
            *time = Year(2019);
        return timestamp ? vyr::sOK : vyr::errNotFound;
    }

    // Takes the chain by value, which adds a reference, and detach passes that one to the caller.
    // The member keeps its own, so the same result can be asked again. Without a chain the caller
    // gets null and errNotFound.
    static vyr::result_t Give(vyr::intrusive_ptr<ICertificateChain> chain, ICertificateChain** out)
    {
        *out = chain.detach();
        return *out ? vyr::sOK : vyr::errNotFound;
    }

    vyr::intrusive_ptr<ICertificateChain> content;
    vyr::intrusive_ptr<ICertificateChain> timestamp;
};

class SystemVerdict : public SignatureTest
{
protected:
    // Follows the order of the real path: the system's code is first turned into a verdict, then
    // the review of the chains may change it. Without an authority the result has no timestamp.
    std::string Review(vyr::result_t systemCode, const char* signer, const char* authority = nullptr)
    {
        const auto systemResult = vyr::MakeObject<SystemResult>();
        systemResult->content = Chain(signer);
        if (authority)
            systemResult->timestamp = Chain(authority);

        SignatureVerificationData data = NewRecord();
        // The hints go to a member, because the record is gone by the time a test inspects them.
        data.signatureHints = &hints_;
        EXPECT_TRUE(vyr::SUCCEEDED(SetSystemVerdict(systemCode, data)));
        EXPECT_EQ(ReviewSystemVerdict(nullptr, systemCode, *systemResult, data), vyr::sOK);
        return result_.Flags();
    }

    vyr::intrusive_ptr<ICertificateChain> Chain(const char* leaf) const
    {
        // The chain runs from the leaf to the root. The ranges passed below are views of these
        // arrays, which therefore have to live through the call.
        const test::Bytes bodies[] = {test::PkiCertificate(leaf), test::PkiCertificate("ca"),
                                      test::PkiCertificate("root")};
        vyr::intrusive_ptr<ICertificateChain> chain;
        provider_->WrapExistingChain({bodies[0], bodies[1], bodies[2]}, {}, chain.put());
        return chain;
    }

    vyr::vector_t<SignatureHints> hints_;
};

TEST_F(SystemVerdict, CanBeLoweredButNotRaised)
{
    EXPECT_EQ(Review(vyr::sOK, "rsa"), "0x1005");
    EXPECT_EQ(Review(vyr::sOK, "expired"), "0x1011");
    // A timestamp from a server certificate does not rescue the expired signer, whereas one from
    // tsa does in the next test.
    EXPECT_EQ(Review(vyr::sOK, "expired", "server"), "0x18a1");
    // The chain is the one that passed above, yet the system's bad digest stands: a good chain
    // does not raise a verdict.
    EXPECT_EQ(Review(ProviderResult::BadDigest, "rsa"), "0x1061");
    EXPECT_EQ(Narrow(result_.signatureInfo.signerName), "Example RSA Signer");

    checker_->statuses[u"RSA Signer"] = {CertificateStatus::Untrusted, 0, {}, VerdictSource::Thumbprint};
    EXPECT_EQ(Review(vyr::sOK, "rsa"), "0x49");

    // The distrust entered above is still in place, so the changed flags show that it is no longer
    // consulted.
    settings_.flags = VerificationFlag::DontValidateCertificates;
    EXPECT_EQ(Review(vyr::sOK, "rsa"), "0x40001");
}

TEST_F(SystemVerdict, ExpiresWithTheChainUnlessThereIsATimestamp)
{
    // The signer has expired, but the timestamp puts the signing in 2019, so the verdict holds and
    // gets the largest lifetime instead of an end date.
    EXPECT_EQ(Review(vyr::sOK, "expired", "tsa"), "0x1805");
    EXPECT_EQ(result_.signatureInfo.signingTime, Year(2019));
    EXPECT_EQ(result_.verdictLifetime, 0xFFFFFFFF);
    EXPECT_EQ(checker_->expiration.load(), TimeValue::Invalid());
    // Stops the test here if no chain was recorded, because the next lines index into the list.
    ASSERT_EQ(hints_.at(0).chains.size(), 1U);
    EXPECT_EQ(hints_[0].chains[0].result, vyr::sOK);
    EXPECT_EQ(Narrow(hints_[0].chains[0].certificates.at(0).serialNumber), "06 10");

    Review(vyr::sOK, "rsa");
    EXPECT_EQ(checker_->expiration.load(), Year(2040));
    // Without a timestamp the verdict ends with the chain in 2040. Counted from the clock's 2025
    // that is 15 years, about 473 million seconds.
    EXPECT_EQ(result_.verdictLifetime, (Year(2040) - Year(2025)).TotalSeconds());
}

TEST_F(SystemVerdict, LeavesTheCallerBothChains)
{
    // The cast is needed because a plain nullptr beside a string literal would leave the list
    // without a common element type.
    for (const char* authority : {"tsa", static_cast<const char*>(nullptr)})
    {
        const auto systemResult = vyr::MakeObject<SystemResult>();
        systemResult->content = Chain("rsa");
        if (authority)
            systemResult->timestamp = Chain(authority);
        SignatureVerificationData data = NewRecord();
        ASSERT_EQ(SetSystemVerdict(vyr::sOK, data), vyr::sOK);

        SystemChains chains;
        ASSERT_EQ(VerifyChainByFileVerificationResult(nullptr, *systemResult, data, chains), vyr::sOK);
        // The caller gets the very chains that the system handed over; in the round without an
        // authority both sides of the next check are null.
        EXPECT_EQ(chains.content, systemResult->content);
        EXPECT_EQ(chains.counterSignature, systemResult->timestamp);
        EXPECT_EQ(chains.reputation.result, CertificateStatus::Unknown);
        // Stays at its default even in the round where the system reports a signing time.
        EXPECT_EQ(chains.time, TimeValue{});
    }
}

TEST_F(SystemVerdict, TakesNoTimeFromATimestampWhoseChainIsDistrusted)
{
    // The system's signing time is the timestamp's, in 2019; the distrust of its authority begins in 2024.
    checker_->statuses[u"Time Stamps"] = {CertificateStatus::Untrusted, 0, Year(2024), VerdictSource::Thumbprint};
    // Had the time of 2019 been accepted, the signing would lie before the distrust began and the
    // expired signer would pass, as it does with 0x1805 above.
    EXPECT_EQ(Review(vyr::sOK, "expired", "tsa"), "0x849");
}

/// A system that finds every file signed by one chain, which it does not trust. It has no catalogues.
struct DistrustfulSystem : vyr::Implements<provider::ICryptoProvider>
{
    // The temporary pointer adds a reference and gives it to the caller, so finding stays usable
    // for the next row.
    vyr::result_t VerifyFileSignature(const VerifiedFile&, bool, IFileVerificationResult** result) override
    {
        *result = vyr::intrusive_ptr<SystemResult>(finding).detach();
        return ProviderResult::Untrusted;
    }
    vyr::result_t VerifyChainPolicy(provider::ChainPolicy, ICertificateChain*, TimeValue) override
    {
        return ProviderResult::Untrusted;
    }

    vyr::result_t CreateCertificate(vyr::ByteRange, ICertificate**) override { return kAbsent; }
    vyr::result_t CreateCertificateStore(ICertificateStore**) override { return kAbsent; }
    vyr::result_t OpenSystemCertificateStore(const vyr::u16string_t&, std::uint32_t, ICertificateStore**) override
    {
        return kAbsent;
    }
    // With no catalogues from the system, an answer about a digest has to come from the registered
    // FixedCatalogues.
    vyr::result_t GetCatalogueVerifier(provider::ICatalogueVerifier**) override { return kAbsent; }
    vyr::result_t BuildCertificateChain(ICertificate*, ICertificateStore*, const provider::VerificationTimeStamp&, bool,
                                        vyr::IObject*, provider::ITrustedCertificateProvider*, ChainType,
                                        provider::ICertificateChains**) override
    {
        return kAbsent;
    }
    vyr::result_t VerifyChainRevocation(ICertificateChain*, ICertificateStore*, const provider::VerificationTimeStamp&,
                                        ChainType, bool, std::span<const vyr::Bytes>) override
    {
        return kAbsent;
    }
    vyr::result_t IsSystemRoot(ICertificateChain*) override { return kAbsent; }
    vyr::result_t WrapExistingChain(const vyr::vector_t<vyr::ByteRange>&, provider::ChainStatus,
                                    ICertificateChain**) override
    {
        return kAbsent;
    }
    vyr::result_t WrapExistingChains(const provider::ChainList&, ChainsOrigin, provider::ICertificateChains**) override
    {
        return kAbsent;
    }
    vyr::result_t CreateCertificatePathValidator(provider::ICertificatePathValidator**) override { return kAbsent; }

    // The answer of every method that the tested path should be able to do without. The two that
    // judge a signature or a chain return Untrusted instead.
    static constexpr vyr::result_t kAbsent = vyr::errNotImplemented;
    // The pointer is fixed, but the test sets the chain inside the object.
    const vyr::intrusive_ptr<SystemResult> finding = vyr::MakeObject<SystemResult>();
};

/// Gives one answer about every digest.
struct FixedCatalogues : vyr::Implements<ICatalogueCache, IHashVerifier>
{
    vyr::result_t FillCache() override { return vyr::sOK; }
    vyr::result_t GetRequiredHashTypes(HashIdList*) override { return vyr::sOK; }
    vyr::result_t CalculateFileHashes(const VerifiedFile&, vyr::vector_t<vyr::Bytes>*) override { return vyr::sFalse; }
    // Replaces all flags with the chosen answer and derives the code from them, so the two always
    // agree.
    vyr::result_t VerifyHash(const VerifiedFile*, vyr::ByteRange, SignatureVerificationData& data) override
    {
        data.Flags() = answer;
        return data.Verdict();
    }

    VerificationResultFlags answer;
};

TEST_F(SystemVerdict, KeepsItsSignerUnlessACatalogueVouches)
{
    const auto system = vyr::MakeObject<DistrustfulSystem>();
    // Has to come before provider_ is replaced: Chain builds through provider_, and
    // DistrustfulSystem cannot wrap chains.
    system->finding->content = Chain("rsa");
    provider_ = system;
    const auto catalogues = vyr::MakeObject<FixedCatalogues>();
    // The interface is named because the object implements two of them.
    host_.Register<ICatalogueCache>(catalogues);

    // A skipped search adds 0x80000 to the system's 0x21041, giving 0xa1041, and a failed one
    // changes nothing. Only a catalogue that vouches replaces the verdict, and then the signer
    // found by the system has to go too.
    const std::tuple<VerificationResultFlags, const char*, const char*> cases[] = {
        {{}, "0x21041", "Example RSA Signer"},
        {ResultFlag::CatalogSearchSkipped, "0xa1041", "Example RSA Signer"},
        {ResultFlag::Failure, "0x21041", "Example RSA Signer"},
        {ResultFlag::Signed | ResultFlag::Trusted, "0x105", ""},
    };
    for (const auto& [answer, flags, signer] : cases)
    {
        catalogues->answer = answer;
        SignatureVerificationData data = NewRecord();
        // Supplies a digest of SHA-256 size for the catalogue lookup. Its value does not matter,
        // since FixedCatalogues does not look at it.
        data.sha256ForCatalog.digest.resize(32);
        AuthenticodeSignatureVerifierBase(host_.Locator(), nullptr).VerifySignatureByFilename({}, data);
        EXPECT_EQ(result_.Flags(), flags);
        EXPECT_EQ(Narrow(result_.signatureInfo.signerName), signer) << flags;
        // The key belongs to the system's signer, so it must be empty exactly when the verdict
        // comes from a catalogue.
        EXPECT_EQ(result_.signerKey.thumbprint.empty(), data.IsSignedByCatalog()) << flags;
    }
}

TEST_F(EntryPoints, ACustomDateEndsACertificatesValidity)
{
    // Columns: the year of verification, the start of a revocation if there is one, and the
    // expected code. The validity ends in 2030, and verifying at that very moment already counts
    // as expired.
    const std::tuple<int, TimeValue, vyr::result_t> cases[] = {
        {2025, {}, vyr::sOK}, {2030, {}, ProviderResult::Expired}, {2025, Year(2024), ProviderResult::Revoked}};
    for (const auto& [year, revocation, expected] : cases)
    {
        // Starts with a code that no row expects, so a call that leaves it alone fails the test.
        vyr::result_t outcome = vyr::errNotInitialized;
        DoCustomChainTimeVerification(nullptr, *Certificate("rsa"), {true, Year(year)}, Year(2030), revocation,
                                      outcome);
        EXPECT_EQ(outcome, expected);
    }
}

TEST(CertificateStatuses, TheUsersStoreYieldsToOtherSources)
{
    const CustomCertificateStatus byUser{CertificateStatus::Trusted, 0, {}, VerdictSource::UserCertificateStore};
    const CustomCertificateStatus byDatabase{CertificateStatus::Untrusted, 0, {}, VerdictSource::Thumbprint};
    // The pairs are copied, not referenced, because the merge writes to both arguments. Both
    // orders are tried: the database's Untrusted has to win over the user's Trusted on either
    // side.
    for (auto [first, second] : {std::pair{byUser, byDatabase}, {byDatabase, byUser}})
    {
        MergeCertificateStatusResults(first, second);
        EXPECT_EQ(first, byDatabase);
        EXPECT_EQ(second, byDatabase);
    }
}

} // namespace
} // namespace filesystem_services::authenticode
