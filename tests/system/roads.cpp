/*
 * Each road builds one verifier in the host it is given, feeds it input from the source tree or
 * made on the spot, and reduces the outcome to a bool. Creation steps go through host::Check,
 * apart from the verdict, so a road can end in an exception as well as in false. Signed input that
 * is read as a stream comes from the caller's opener, which lets a test plant failing streams
 * without changing a road. What a road registers stays in the host, so roads run one after another
 * in the same host see what earlier ones left there. AllRoads gathers the five fixed roads and
 * adds one for each signed example.
 */
#include "roads.h"

#include <crypto/chain_verifier/certificate_chain_verifier.h>
#include <crypto/file_signature_verifier/application_package_processor.h>
#include <crypto/oval_config_signature/oval_config_verifier.h>
#include <crypto/qel/purposes.h>
#include <gtest/gtest.h>
#include <host/certificate_databases.h>
#include <host/chain_verifier.h>
#include <host/pki_files.h>
#include <host/qel_service.h>
#include <host/signature_checker.h>
#include <support/bytes.h>
#include <support/command.h>
#include <support/verifier_harness.h>

namespace test {
namespace {

using namespace filesystem_services;

std::string VerifierFixture(const std::string& name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/" + name);
}

bool VerifyFile(host::Host& host, const StreamOpener& open, const std::string& path)
{
    // One set of anchors serves every example, whichever of the two its signer needs.
    const host::FileVerifier verifier(
        host, {.roots = {Pki("root.pem")}, .trusted = {SourcePath("examples/assembly-key.pem")}});
    const VerificationSettings2 settings = verifier.MakeSettings();
    VerificationResult2 result;
    const vyr::result_t code = verifier.GetVerifier().VerifySignatureByIo(open(path).get(), &settings, &result);
    // The flag and the code must agree both ways: a Trusted flag left beside an error code fails
    // the test, even though the road itself returns false.
    EXPECT_EQ(result.flags.Has(VerificationResultFlag::Trusted), code == vyr::sOK);
    return code == vyr::sOK;
}

bool VerifyPackageFile(host::Host& host, const StreamOpener& open)
{
    const TempFolder folder;
    WriteFile(folder / "small", FromHex("00010203040506070809"));
    const host::FileVerifier verifier(host, {});
    vyr::intrusive_ptr<IApplicationPackageProcessor> processor;
    // The processor comes from a second interface of the same verifier object. A failure here is
    // one of creation and goes to host::Check, while a failing Verify below just makes the road
    // false.
    host::Check(vyr::query_interface_cast<IApplicationPackageProcessorFactory>(&verifier.GetVerifier())
                    ->CreateApplicationPackageProcessor(open(VerifierFixture("package/fixtures/sha512.xml")).get(),
                                                        open(VerifierFixture("package/fixtures/sha512.p7x")).get(),
                                                        processor.put()),
                "package");
    const std::uint32_t context = 0;
    return processor->Verify(open(folder / "small").get(), &context) == vyr::sOK;
}

bool VerifyOval(host::Host& host, const StreamOpener& open)
{
    using namespace crypto::oval_config_signature;
    // sha1sum prints 40 hex digits and then a file name, so the cut leaves the 20 bytes of the
    // digest. Being static, it is worked out once, however often the road is repeated.
    static const Bytes thumbprint =
        FromHex(RunShell("openssl x509 -outform DER -in " + Pki("rsa.pem") + " | sha1sum").output.substr(0, 40));
    return host.Create<IOvalConfigVerifier>(kOvalConfigVerifierClassId)
               ->Verify(open(VerifierFixture("oval/fixtures/rsa.xml")).get(),
                        open(VerifierFixture("oval/fixtures/content.xml")).get(), thumbprint) == vyr::sOK;
}

bool VerifyQel(host::Host& host, const StreamOpener& open)
{
    using namespace crypto::qel;
    const std::string fixtures = SourcePath("tests/component/crypto/qel/fixtures/");
    const auto roots = vyr::MakeObject<host::QelRoots>();
    // The roots are filed under the same class id that CreateVerifier is given below.
    roots->AddTrustedRoots(kAllRootsClassId, {fixtures + "pki/root.der"});
    const auto service = host::RegisterQelService(host, roots);
    // The verifier is created with a revocation database required, so the provider is registered
    // before it.
    host::RegisterQelCrlProvider(host, fixtures + "nothing-revoked.rdb");

    vyr::intrusive_ptr<IQelSignatureVerifier> verifier;
    host::Check(service->CreateVerifier(kAllRootsClassId, CreateVerifierOption::RevocationDatabaseIsRequired, verifier),
                "qel");
    VerificationResultPtr result;
    return verifier->VerifyObject(open(fixtures + "signed.txt").get(), QelCertificatePurposeCodeSign(), result.put()) ==
           vyr::sOK;
}

// The opener is unused, as the certificates are read from disk directly. With failing streams
// planted, the fault is therefore never called: for first = 0, calls stays 0, Struck() is false,
// and the road must be trusted on its first run.
bool VerifyChain(host::Host& host, const StreamOpener&)
{
    using namespace crypto::chain_verifier;
    CertificateBodies chain;
    for (const host::PkiObject& certificate :
         host::ReadPkiObjects({Pki("server-chain.pem")}, host::PkiKind::Certificate))
        chain.push_back(vyr::ToBytes(certificate.der));

    host::RegisterChainServices(host, {});
    CertificateChainVerifierSettings settings;
    settings.revocationCheckPolicy = kNoRevocationCheck;
    ChainResult verdict = ChainResult::Unspecified;
    host::Check(host.Create<ICertificateChainVerifier>(kCertificateChainVerifierClassId, &settings)
                    ->VerifyCertificateChainForSslPolicy(chain, host::CreateTrustAnchors({Pki("root.pem")}).get(), 0,
                                                         "", {}, &verdict),
                "chain");
    // The call's own result has been checked above; whether the chain is trusted is told only by
    // the verdict it filled in.
    return IsTrusted(verdict);
}

bool CheckModule(host::Host& host, const StreamOpener& open)
{
    using namespace crypto::signature_checking;
    // The folder is static because the database in it is made once and read by later calls too. It
    // must stay declared before the command that writes into it.
    static const TempFolder folder;
    static const auto made =
        RunShell(SourcePath("scripts/make-database") + " roots " + folder / "roots.dat" + " " + Pki("root.pem"));
    EXPECT_EQ(made.status, 0);

    host::ConfigureSystemTrust(host, {});
    host::RegisterCertificateDatabases(host, {.rootDatabase = folder / "roots.dat"});
    vyr::Bytes state;
    SignatureInfo info;
    host::Check(host::CreateSignatureChecker(host, {.canWorkWithoutDatabases = true})
                    ->GetSignature(open(SourcePath("examples/signed.exe")).get(), SignatureCheckFlag::CheckSignature,
                                   &state, &info),
                "module");
    return IsTrusted(info.status);
}

} // namespace

std::vector<Road> AllRoads()
{
    std::vector<Road> roads = {{"package", VerifyPackageFile},
                               {"oval", VerifyOval},
                               {"qel", VerifyQel},
                               {"chain", VerifyChain},
                               {"module", CheckModule}};
    for (const std::string& path : ListFolder(SourcePath("examples")))
    {
        // The slash matters: "/signed.exe" matches, while "/unsigned.exe" does not. The lambda
        // copies the path, since the list it comes from is gone when the road runs.
        if (path.find("/signed.") != std::string::npos)
            roads.push_back(
                {path, [=](host::Host& host, const StreamOpener& open) { return VerifyFile(host, open, path); }});
    }
    return roads;
}

} // namespace test
