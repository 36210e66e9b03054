// One rule of revocation on every road: each set of lists says the same of a certificate through verify, a catalogue,
// a package's signature, the module's signature state and a server's chain.
#include <crypto/chain_verifier/certificate_chain_verifier.h>
#include <gtest/gtest.h>
#include <host/certificate_databases.h>
#include <host/chain_verifier.h>
#include <host/pki_files.h>
#include <host/signature_checker.h>
#include <host/streams.h>
#include <support/command.h>
#include <support/orders.h>
#include <support/verifier_harness.h>

namespace test {
namespace {

using namespace filesystem_services;
using crypto::chain_verifier::ChainResult;

/// What a road's verdict says of revocation.
enum class Answer
{
    Cleared,
    Revoked,
    /// Not trusted for the signer's expiry: a stamped file whose timestamp gives no time.
    Expired,
    Other,
    /// Not trusted for a revocation that cannot be known: a file's chain whose list cannot be verified. `chain` and
    /// openssl say so of any certificate that nothing clears, and answer `Other`.
    Unknown,
};

std::ostream& operator<<(std::ostream& stream, Answer answer)
{
    constexpr const char* kWords[] = {"cleared", "revoked", "expired", "other", "unknown"};
    return stream << kWords[static_cast<int>(answer)];
}

Answer FromFlags(VerificationResultFlags flags)
{
    if (flags.Has(VerificationResultFlag::Revoked))
        return Answer::Revoked;
    if (flags.Has(VerificationResultFlag::Expired) && !flags.Has(VerificationResultFlag::Trusted))
        return Answer::Expired;
    if (flags.Has(VerificationResultFlag::Trusted) && !flags.Has(VerificationResultFlag::CrlRetrievalSkipped))
        return Answer::Cleared;
    if (flags.Has(VerificationResultFlag::Untrusted) && flags.Has(VerificationResultFlag::CrlRetrievalSkipped))
        return Answer::Unknown;
    return Answer::Other;
}

std::string Fixture(const std::string& name)
{
    return SourcePath("tests/" + name);
}

/// The files of each road, signed under the signing CA or under its twin, which may not sign lists.
struct Signed
{
    std::string name;
    std::string image;
    std::string catalogue;
    std::string member;
    std::string packageSignature;
    std::vector<std::string> serverChain;
    /// A certificate that the host distrusts (--distrust, and a database's "untrusted" line); `chain` has none.
    std::string distrusted = {};
};

const Signed kByCa = {
    .name = "under the CA",
    .image = Fixture("component/crypto/file_signature_verifier/fixtures/rsa-sha256.exe"),
    .catalogue = Fixture("component/crypto/file_signature_verifier/signatures/fixtures/trusted.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("component/crypto/file_signature_verifier/package/fixtures/sha512.p7x"),
    .serverChain = {Pki("server.pem"), Pki("ca.pem")},
};

/// Signed under the CA by a certificate that names three distribution points, with the other certificates that may
/// sign the CA's lists among the signature's, and forgeries of them.
const Signed kByPoints = {
    .name = "with distribution points",
    .image = Fixture("fixtures/revocation/points.exe"),
    .catalogue = Fixture("fixtures/revocation/points.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/points.p7x"),
    .serverChain = {Fixture("fixtures/revocation/points-chain.pem")},
};

/// Signed under the CA, with the certificate of the CA's new key, which the root issued, among the signature's.
const Signed kByRollover = {
    .name = "beside the CA's new key",
    .image = Fixture("fixtures/revocation/rollover.exe"),
    .catalogue = Fixture("fixtures/revocation/rollover.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/rollover.p7x"),
    .serverChain = {Fixture("fixtures/revocation/rollover-chain.pem")},
};

/// The same, with more certificates of the CA's name before the new key's than the signers of a list are sought among.
const Signed kByRolloverFlood = {
    .name = "behind a flood of the CA's name",
    .image = Fixture("fixtures/revocation/rollover-flood.exe"),
    .catalogue = Fixture("fixtures/revocation/rollover-flood.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/rollover-flood.p7x"),
    .serverChain = {Fixture("fixtures/revocation/rollover-flood-chain.pem")},
};

const Signed kByTwin = {
    .name = "under the twin",
    .image = Fixture("fixtures/revocation/revoked-by-twin.exe"),
    .catalogue = Fixture("fixtures/revocation/revoked-by-twin.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/revoked-by-twin.p7x"),
    .serverChain = {Fixture("fixtures/revocation/server-twin-chain.pem")},
};

/// Signed by "rsa" and stamped in 2023 by the time-stamping authority, whose chain carries the certificate of the CA's
/// new key (stamps.sh); no server's chain is stamped, so `chain` and openssl have no part here.
const Signed kByStamps = {
    .name = "stamped",
    .image = Fixture("fixtures/revocation/stamps.exe"),
    .catalogue = Fixture("fixtures/revocation/stamps.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/stamps.p7x"),
};

/// The same, with a flood of certificates of the CA's name before the new key's in the authority's chain.
const Signed kByStampsFlood = {
    .name = "stamped behind a flood of the CA's name",
    .image = Fixture("fixtures/revocation/stamps-flood.exe"),
    .catalogue = Fixture("fixtures/revocation/stamps-flood.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/stamps-flood.p7x"),
};

/// Stamped, where the host distrusts the certificate of the CA's new key that the authority's chain carries.
const Signed kByStampsNewKeyDistrusted = {
    .name = "stamped beside a distrusted new key of the CA",
    .image = kByStamps.image,
    .catalogue = kByStamps.catalogue,
    .member = kByStamps.member,
    .packageSignature = kByStamps.packageSignature,
    .distrusted = Fixture("fixtures/revocation/stamps-new-key.pem"),
};

/// Signed under the CA by a holder of the signer's key, who gives it a chain of his choice (forgeries.py).
Signed ByForger(const std::string& chain, const std::string& name)
{
    const std::string files = Fixture("fixtures/revocation/forgeries-" + chain);
    return {
        .name = name,
        .image = files + ".exe",
        .catalogue = files + ".cat",
        .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
        .packageSignature = files + ".p7x",
        .serverChain = {files + "-chain.pem"},
    };
}

/// With the CA's new key behind a self-signed certificate of the CA's name that copies its key identifier.
const Signed kByRenewed = ByForger("renewed", "beside a copy of the new key's identifier");
/// Without the certificate of the CA's new key.
const Signed kByRenewedLeftOut = ByForger("left-out", "without the new key's certificate");
/// Under the twin that may not sign lists, beside a forged certificate of the CA's name and key that may.
const Signed kByForgedTwin = ByForger("forged-twin", "beside a forged twin");
/// Beside the certificate of a key that signs only the CA's lists, which the CA issued.
const Signed kByListKey = ByForger("list-key", "beside the CA's list key");

/// Signed by a signer whose distribution point names the CRL issuer, with a self-signed certificate of the CRL issuer's
/// name that copies its key identifier ahead of its own (copied-crl-issuer.py).
const Signed kByCopiedCrlIssuer = {
    .name = "beside a copy of the CRL issuer's key identifier",
    .image = Fixture("fixtures/revocation/copied-crl-issuer.exe"),
    .catalogue = Fixture("fixtures/revocation/copied-crl-issuer.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/copied-crl-issuer.p7x"),
    .serverChain = {Fixture("fixtures/revocation/copied-crl-issuer-chain.pem")},
};

/// Signed by "rsa", with the certificate of the root's new key, which the root issued, among the signature's and the
/// server's (root-renewed.py).
const Signed kByRootRenewed = {
    .name = "beside the root's new key",
    .image = Fixture("fixtures/revocation/root-renewed.exe"),
    .catalogue = Fixture("fixtures/revocation/root-renewed.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/root-renewed.p7x"),
    .serverChain = {Fixture("fixtures/revocation/root-renewed-server-chain.pem")},
};

/// Signed under the CA by a signer that points at the CA's lists, beside a certificate of the CA's name that may sign
/// lists, for a key of the forger's own, which a CA that the root certified issued (distrusted.py).
const Signed kByDistrustedIssuer = {
    .name = "beside a certificate of the CA's name by another CA",
    .image = Fixture("fixtures/revocation/distrusted.exe"),
    .catalogue = Fixture("fixtures/revocation/distrusted.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/distrusted.p7x"),
    .serverChain = {Fixture("fixtures/revocation/distrusted-chain.pem")},
};
/// The same where the host distrusts that other CA.
const Signed kByDistrustedIssuerDistrusted = {
    .name = "beside a certificate of the CA's name by a distrusted CA",
    .image = kByDistrustedIssuer.image,
    .catalogue = kByDistrustedIssuer.catalogue,
    .member = kByDistrustedIssuer.member,
    .packageSignature = kByDistrustedIssuer.packageSignature,
    .distrusted = Fixture("fixtures/revocation/distrusted-ca.pem"),
};

/// Held by the CA's own list, with the certificate of a renewed key of the CA's name, which the root issued, among the
/// signature's (releases.py).
const Signed kByReleases = {
    .name = "held, beside a renewed key",
    .image = Fixture("fixtures/revocation/releases.exe"),
    .catalogue = Fixture("fixtures/revocation/releases.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/releases.p7x"),
    .serverChain = {Fixture("fixtures/revocation/releases-chain.pem")},
};

/// Signed under the CA, with the certificate of a renewed key of the CA's name, which the root issued, among the
/// signature's, beside delta lists that the renewed key signed under the CA key's identifier (cross_key_delta.py).
const Signed kByCrossKeyDelta = {
    .name = "beside delta lists of a renewed key under the CA key's identifier",
    .image = Fixture("fixtures/revocation/cross-key-delta.exe"),
    .catalogue = Fixture("fixtures/revocation/cross-key-delta.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/cross-key-delta.p7x"),
    .serverChain = {Fixture("fixtures/revocation/cross-key-delta-chain.pem")},
};

/// Signed under the CA by a signer that points at the CA's lists (or, for "indirect", at the CRL issuer's), beside a
/// certificate of that name that may sign lists, for a key of the forger's own, which an authority that the root
/// certified under constraints issued (constrained.py): KIND is name-constraints, path-length, key-usage, netscape or
/// indirect.
Signed ByConstrained(const std::string& kind)
{
    const std::string files = Fixture("fixtures/revocation/constrained-" + kind);
    return {
        .name = "beside a list signer under an authority constrained by " + kind,
        .image = files + ".exe",
        .catalogue = files + ".cat",
        .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
        .packageSignature = files + ".p7x",
        .serverChain = {files + "-chain.pem"},
    };
}

const Signed kByNameConstrained = ByConstrained("name-constraints");
const Signed kByPathLength = ByConstrained("path-length");
const Signed kByKeyUsageOnly = ByConstrained("key-usage");
const Signed kByNetscapeType = ByConstrained("netscape");
const Signed kByNameConstrainedIndirect = ByConstrained("indirect");
const Signed kByExcludedSubtree = ByConstrained("excluded");
const Signed kByExplicitPolicy = ByConstrained("explicit-policy");
const Signed kByConstrainedCross = ByConstrained("cross");
const Signed kByEmailOnly = ByConstrained("email");

/// Signed under the CA by a signer that points at the CA's lists (or, for "indirect", at a CRL issuer's), beside the
/// path of a certificate of the CA's name that may sign lists (signer_paths.py): KIND is revoked (by the root's list,
/// signer-paths-root), unknown (its authority's list is signer-paths-unknown-issuer-0), expired, not-yet-valid, loop
/// (two authorities that certified each other), policy (a mapping that its authority inhibits), policy-mapped
/// (allowed), cross-pair (an authority that certified the root's key in turn), aia (its authority left out) or
/// indirect.
Signed BySignerPaths(const std::string& kind)
{
    const std::string files = Fixture("fixtures/revocation/signer-paths-" + kind);
    return {
        .name = "beside a list signer, " + kind,
        .image = files + ".exe",
        .catalogue = files + ".cat",
        .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
        .packageSignature = files + ".p7x",
        .serverChain = {files + "-chain.pem"},
    };
}

const Signed kBySignerRevoked = BySignerPaths("revoked");
const Signed kBySignerUnknown = BySignerPaths("unknown");
const Signed kBySignerExpired = BySignerPaths("expired");
const Signed kBySignerNotYetValid = BySignerPaths("not-yet-valid");
const Signed kBySignerLoop = BySignerPaths("loop");
const Signed kBySignerPolicy = BySignerPaths("policy");
const Signed kBySignerPolicyMapped = BySignerPaths("policy-mapped");
const Signed kBySignerCrossPair = BySignerPaths("cross-pair");
const Signed kBySignerAia = BySignerPaths("aia");
const Signed kBySignerIndirect = BySignerPaths("indirect");

/// Stamped files whose CA publishes otherwise than with its own key (stamp_lists.py): signed by "expired" and stamped
/// in 2019 beside the CA's certificate of a key that signs only its lists, which the root issued; signed by "rsa"
/// beside it and stamped in 2023; and signed by "expired" and stamped in 2019 by an authority whose distribution point
/// names a CRL issuer.
Signed ByStampLists(const std::string& kind)
{
    const std::string files = Fixture("fixtures/revocation/stamp-lists-" + kind);
    return {
        .name = "stamped, " + kind + ", where the CA's lists are signed by another key",
        .image = files + ".exe",
        .catalogue = files + ".cat",
        .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
        .packageSignature = files + ".p7x",
    };
}

const Signed kByStampListKeyExpired = ByStampLists("expired");
const Signed kByStampListKeyRsa = ByStampLists("rsa");
const Signed kByStampIndirect = ByStampLists("indirect");
/// The same beside a list key that the root certified only in 2024, after the stamp.
const Signed kByStampDatesLateKey = {
    .name = "stamped, beside a list key certified after the stamp",
    .image = Fixture("fixtures/revocation/stamp-dates-late-key.exe"),
    .catalogue = Fixture("fixtures/revocation/stamp-dates-late-key.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/stamp-dates-late-key.p7x"),
};
/// Signed by "expired" and stamped in 2019 beside another certificate of a key that signs only the CA's lists, which
/// the root issued (stamp_dates.py).
const Signed kByStampDatesKey = {
    .name = "stamped, beside a list key whose lists were issued after the stamp",
    .image = Fixture("fixtures/revocation/stamp-dates-key.exe"),
    .catalogue = Fixture("fixtures/revocation/stamp-dates-key.cat"),
    .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
    .packageSignature = Fixture("fixtures/revocation/stamp-dates-key.p7x"),
};

/// Beside a certificate of the CA's name for a key that signs only its lists, which the root issued late, in the
/// signer's chain and the authority's (late_list_key.sh): one valid from 2024, after the stamps, beside which "expired"
/// signed and the authority stamped in 2019, or "rsa" signed and it stamped in 2023; one valid from 2026, after the
/// time of the check, beside which a signer whose certificate points at the CA's lists signed without a stamp, or
/// "expired" signed and the authority stamped in 2019.
Signed ByLateListKey(const std::string& files, const std::string& name, bool hasServerChain)
{
    const std::string path = Fixture("fixtures/revocation/" + files);
    Signed signed_ = {
        .name = name,
        .image = path + ".exe",
        .catalogue = path + ".cat",
        .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
        .packageSignature = path + ".p7x",
    };
    if (hasServerChain)
        signed_.serverChain = {path + "-chain.pem"};
    return signed_;
}

const Signed kByLateListKeyExpired =
    ByLateListKey("late-list-key-expired", "stamped in 2019 beside a list key certified since", false);
const Signed kByLateListKeyRsa =
    ByLateListKey("late-list-key-rsa", "stamped in 2023 beside a list key certified since", false);
const Signed kByAfterCheckListKey =
    ByLateListKey("after-check-list-key", "beside a list key certified after the time of the check", true);
const Signed kByAfterCheckListKeyExpired = ByLateListKey(
    "after-check-list-key-expired", "stamped in 2019 beside a list key certified after the time of the check", false);

host::TrustSources Sources(const std::vector<std::string>& crls, const Signed& files, const std::string& catalogs = {})
{
    host::TrustSources sources = {.roots = {Pki("root.pem")}, .crls = crls, .catalogs = catalogs};
    if (!files.distrusted.empty())
        sources.distrusted = {files.distrusted};
    return sources;
}

/// The test's time, and a revocation check that no load makes the module give up.
void PrepareHost(host::Host& host)
{
    host.GetClock().Set(host::ParseTime(kTestTime).value());
    WaitForRevocationChecksAsLongAsAllowed(host);
}

Answer VerifyFile(const std::vector<std::string>& crls, const Signed& files, const std::string& path,
                  const std::string& catalogs = {})
{
    host::Host host;
    PrepareHost(host);
    const host::FileVerifier verifier(host, Sources(crls, files, catalogs));
    VerificationResult2 result;
    verifier.Verify(path, verifier.MakeSettings(), result);
    return FromFlags(result.flags);
}

Answer ByVerify(const std::vector<std::string>& crls, const Signed& files)
{
    return VerifyFile(crls, files, files.image);
}

Answer ByCatalogue(const std::vector<std::string>& crls, const Signed& files)
{
    const TempFolder catalogs;
    WriteFile(catalogs / "a.cat", ReadFile(files.catalogue));
    return VerifyFile(crls, files, files.member, catalogs.Path());
}

/// The signature file of a package, as `package` verifies it before the package's files.
Answer ByPackage(const std::vector<std::string>& crls, const Signed& files)
{
    host::Host host;
    PrepareHost(host);
    const host::FileVerifier verifier(host, Sources(crls, files));
    const VerificationSettings2 settings = verifier.MakeSettings();
    VerificationResult2 result;
    verifier.GetVerifier().VerifySignatureByIo(host::OpenFile(files.packageSignature).get(), &settings, &result);
    return FromFlags(result.flags);
}

Answer ByModule(const std::vector<std::string>& crls, const Signed& files)
{
    using namespace crypto::signature_checking;
    static const TempFolder folder;
    static const int made =
        RunShell(SourcePath("scripts/make-database") + " roots " + folder / "roots.dat" + " " + Pki("root.pem")).status;
    EXPECT_EQ(made, 0);

    host::Host host;
    PrepareHost(host);
    host::ConfigureSystemTrust(host, crls);
    std::string reputation;
    if (!files.distrusted.empty())
    {
        reputation = folder / "reputation.dat";
        const int distrusted = RunShell("echo 'untrusted " + files.distrusted + "' | " +
                                        SourcePath("scripts/make-database") + " reputation " + reputation + " -")
                                   .status;
        EXPECT_EQ(distrusted, 0);
    }
    host::RegisterCertificateDatabases(host, {.rootDatabase = folder / "roots.dat", .reputationDatabase = reputation});
    const auto checker = host::CreateSignatureChecker(host, {.canWorkWithoutDatabases = true});
    vyr::Bytes state;
    SignatureInfo info;
    host::Check(
        checker->GetSignature(host::OpenFile(files.image).get(), SignatureCheckFlag::CheckSignature, &state, &info),
        "module");
    // The state that the module saved is checked again, as a host checks a file that it has seen before.
    SignatureInfo again;
    host::Check(
        checker->GetSignature(host::OpenFile(files.image).get(), SignatureCheckFlag::CheckSignature, &state, &again),
        "module, its state re-checked");
    EXPECT_EQ(FromFlags(again.trustFlags), FromFlags(info.trustFlags)) << "module's state re-checked " << files.name;
    return FromFlags(info.trustFlags);
}

Answer ByChain(const std::vector<std::string>& crls, const Signed& files)
{
    using namespace crypto::chain_verifier;
    host::Host host;
    PrepareHost(host);
    CertificateBodies chain;
    for (const host::PkiObject& certificate : host::ReadPkiObjects(files.serverChain, host::PkiKind::Certificate))
        chain.push_back(vyr::ToBytes(certificate.der));

    // The server's certificates beyond its chain are where the signers of lists are sought too.
    host::RegisterChainServices(host, crls, chain);
    CertificateChainVerifierSettings settings;
    ChainResult verdict = ChainResult::Unspecified;
    host::Check(host.Create<ICertificateChainVerifier>(kCertificateChainVerifierClassId, &settings)
                    ->VerifyCertificateChainForSslPolicy(chain, host::CreateTrustAnchors({Pki("root.pem")}).get(), 0,
                                                         "", {}, &verdict),
                "chain");
    if (verdict == ChainResult::Revoked)
        return Answer::Revoked;
    return IsTrusted(verdict) ? Answer::Cleared : Answer::Other;
}

/// kTestTime, as openssl's -attime takes it.
constexpr long kTestUnixTime = 1'735'689'600;

/// What openssl's extended check says of the server's chain, its other certificates given as untrusted.
Answer ByOpenSsl(const std::vector<std::string>& crls, const Signed& files)
{
    std::string command = "openssl verify -attime " + std::to_string(kTestUnixTime) + " -CAfile " + Pki("root.pem") +
                          " -crl_check_all -extended_crl -use_deltas";
    for (const std::string& chain : files.serverChain)
        command += " -untrusted " + chain;
    for (const std::string& crl : crls)
        command += " -CRLfile " + crl;
    const CommandResult result = RunShell(command + ' ' + files.serverChain.front() + " 2>&1");
    if (result.status == 0)
        return Answer::Cleared;
    return result.output.find("error 23 at") != std::string::npos ? Answer::Revoked : Answer::Other;
}

struct Road
{
    const char* name;
    Answer (*answer)(const std::vector<std::string>& crls, const Signed& files);
};

constexpr Road kRoads[] = {
    {"verify", ByVerify}, {"catalogue", ByCatalogue}, {"package", ByPackage}, {"module", ByModule}, {"chain", ByChain},
};

TEST(RevocationRoads, EverySetOfListsSaysTheSameOnEveryRoad)
{
    // Made by openssl ca and Python's cryptography; every list names the signers of all the roads' files alike.
    // Judged at 2025-01-01, and by openssl verify -crl_check_all -extended_crl -use_deltas on the server's chain, which
    // answers the same but where it is named: it reads a delta list only through a Freshest CRL pointer, takes the
    // newest list for the whole truth, and refuses the twin (error 35). No set that openssl leaves revoked or unknown
    // is cleared but for a hold that a delta list lifted.
    constexpr Answer kSame = Answer(-1);
    // openssl verifies only the list of a scope that it prefers, so that the order of the lists gives its answer.
    constexpr Answer kByOrder = Answer(-2);
    const struct
    {
        std::vector<std::string> lists;
        Answer answer;
        const Signed& files = kByCa;
        Answer openssl = kSame;
    } cases[] = {
        {{"clean-10"}, Answer::Cleared},
        // A hold lasts until a later list lifts it: a complete list that no longer names it, or a delta's
        // removeFromCRL, issued by the time of the check and current then.
        {{"hold-10"}, Answer::Revoked},
        {{"hold-10", "clean-12"}, Answer::Cleared},
        {{"hold-10", "hold-12"}, Answer::Revoked},
        {{"hold-12", "clean-10"}, Answer::Revoked},
        {{"hold-10", "clean-8"}, Answer::Revoked},
        {{"hold-10", "released-11"}, Answer::Cleared, kByCa, Answer::Revoked},
        {{"hold-10-freshest", "released-11"}, Answer::Cleared},
        // Also where an indirect list that names another issuer has openssl asked.
        {{"hold-10", "released-11", "points-indirect"}, Answer::Cleared, kByCa, Answer::Revoked},
        {{"clean-10", "hold-11"}, Answer::Revoked, kByCa, Answer::Cleared},
        {{"hold-10", "clean-12-after-the-check"}, Answer::Revoked},
        {{"hold-10", "clean-12-outdated"}, Answer::Revoked},
        {{"hold-10-outdated"}, Answer::Revoked},
        // A list whose authorityKeyIdentifier names another key than the CA's clears nothing: openssl finds no signer
        // for it.
        {{"clean-10-other-key-id"}, Answer::Other},
        // By the issuer and serial number of the CA's certificate it names the CA's key as well.
        {{"clean-10-issuer-serial"}, Answer::Cleared},
        {{"clean-10-issuer-serial"}, Answer::Cleared, kByPoints},
        // A complete list with a critical extension that no reader knows clears nothing, as openssl refuses it (error
        // 36), for a signer whose certificate points at its lists.
        {{"clean-10-unknown-critical"}, Answer::Other, kByPoints},
        // So does one whose entry of another certificate holds such an extension: openssl refuses the whole list,
        // whichever of its entries it reads.
        {{"clean-10-critical-entry"}, Answer::Other, kByPoints},
        // Nor does a list beside a delta list on it that holds a critical extension that no reader knows: openssl reads
        // the delta list where the complete list points at it, and fails.
        {{"clean-10-freshest", "unknown-critical-11"}, Answer::Other},
        {{"clean-10", "unknown-critical-11"}, Answer::Cleared},
        // An indirect list lifts no hold.
        {{"hold-10", "indirect-clean-12"}, Answer::Revoked, kByCa, Answer::Cleared},
        // Any other revocation stays, in any list.
        {{"compromise-10", "clean-12"}, Answer::Revoked, kByCa, Answer::Cleared},
        {{"superseded-10", "released-11"}, Answer::Revoked},
        {{"clean-10", "compromise-11"}, Answer::Revoked, kByCa, Answer::Cleared},
        // Dated 2026 on a list issued in 2024.
        {{"compromise-10-dated-later"}, Answer::Revoked},
        // The twin's key signed the lists, so they revoke; only a certificate that may sign lists lifts a hold.
        {{"compromise-10"}, Answer::Revoked, kByTwin, Answer::Other},
        {{"hold-10", "clean-12"}, Answer::Revoked, kByTwin, Answer::Other},
        // Lists that only openssl's extended check reads clear as it does, and revoke: a list of the CRL issuer that
        // the certificate's point names, lists that divide the reasons between them, a list signed by the CA's new
        // key, and one of a point named relative to the CA. Forgeries clear nothing: a CRL issuer or a new key that
        // no root certified, a reason that no list covers, another point.
        {{"clean-10"}, Answer::Cleared, kByPoints},
        {{"points-indirect"}, Answer::Cleared, kByPoints},
        {{"points-indirect-revoked"}, Answer::Revoked, kByPoints},
        {{"points-indirect-forged"}, Answer::Other, kByPoints},
        {{"points-reasons-first", "points-reasons-second"}, Answer::Cleared, kByPoints},
        {{"points-reasons-first", "points-reasons-second-short"}, Answer::Other, kByPoints},
        {{"points-reasons-first"}, Answer::Other, kByPoints},
        {{"points-rollover"}, Answer::Cleared, kByPoints},
        {{"points-rollover-revoked"}, Answer::Revoked, kByPoints},
        {{"points-rollover-forged"}, Answer::Other, kByPoints},
        {{"points-relative"}, Answer::Cleared, kByPoints},
        {{"points-relative-other"}, Answer::Other, kByPoints},
        // The CA's own list of the point whose lists the CRL issuer signs is of another scope.
        {{"points-ca-at-indirect"}, Answer::Other, kByPoints},
        // A hold on a list of the CA's new key, which the rule does not weigh, is lifted by no list of the rule:
        // openssl reads it where the CA's own list was issued after the time of the check, and its own when current.
        {{"rollover-hold"}, Answer::Revoked, kByRollover},
        {{"rollover-hold", "clean-12-after-the-check"}, Answer::Revoked, kByRollover},
        // The CA's own list of the same instant lifts no hold: only a later list does, whatever openssl prefers.
        {{"rollover-hold", "clean-12"}, Answer::Revoked, kByRollover, Answer::Cleared},
        // Any other revocation on such a list stands, as on the CA's own: on one out of date or issued after the time
        // of the check, which openssl passes over for the CA's own list or cannot date, where a delta list that
        // openssl follows says removeFromCRL, and where a later list of the key leaves it out.
        {{"rollover-compromise-outdated"}, Answer::Revoked, kByRollover},
        {{"rollover-compromise-outdated", "clean-12-after-the-check"}, Answer::Revoked, kByRollover, Answer::Other},
        {{"rollover-compromise-after-the-check"}, Answer::Revoked, kByRollover},
        {{"rollover-compromise-after-the-check", "clean-12-after-the-check"},
         Answer::Revoked,
         kByRollover,
         Answer::Other},
        {{"rollover-compromise-freshest", "rollover-removed"}, Answer::Revoked, kByRollover, Answer::Cleared},
        {{"rollover-compromise-freshest", "rollover-clean-later"}, Answer::Revoked, kByRollover, Answer::Cleared},
        {{"rollover-reasons-compromise", "rollover-reasons-hold", "clean-12"},
         Answer::Revoked,
         kByRollover,
         Answer::Cleared},
        // A list that names the signer and whose key is left untried among a flood of certificates of its issuer's
        // name leaves the file untrusted.
        {{"rollover-hold", "clean-12-after-the-check"}, Answer::Unknown, kByRolloverFlood},
        {{"rollover-compromise-outdated", "clean-12-after-the-check"}, Answer::Unknown, kByRolloverFlood},
        {{"clean-12"}, Answer::Cleared, kByRolloverFlood},
        // A holder of the signer's key adds certificates of his own. They may add paths but hide none, and a list
        // counts only by a certificate that the module validated. A self-signed certificate that copies the new key's
        // identifier, which openssl takes for the list's signer, hides no revocation by the new key.
        {{"renewed-compromise", "clean-10"}, Answer::Revoked, kByRenewed, Answer::Cleared},
        {{"renewed-hold", "clean-10"}, Answer::Revoked, kByRenewed, Answer::Cleared},
        // Two lists of one key and one instant that disagree: the revocation stands.
        {{"renewed-hold", "renewed-clean-same-instant", "clean-10"}, Answer::Revoked, kByRenewed, Answer::Cleared},
        {{"clean-10"}, Answer::Cleared, kByRenewed},
        // A list that names the signer and that no validated certificate verifies, as without the new key's
        // certificate, or damaged, leaves the file untrusted; openssl passes over the first.
        {{"renewed-compromise", "clean-10"}, Answer::Unknown, kByRenewedLeftOut, Answer::Cleared},
        {{"forgeries-compromise-damaged", "clean-10"}, Answer::Unknown, kByRenewedLeftOut, Answer::Other},
        {{"clean-10"}, Answer::Cleared, kByRenewedLeftOut},
        // Only a certificate of the CA's key that the module validated with cRLSign lifts a hold: not a forged twin.
        {{"forgeries-hold", "forgeries-clean-later"}, Answer::Revoked, kByForgedTwin, Answer::Other},
        // A list key that the CA certified revokes what its list names.
        {{"list-key-compromise", "clean-10"}, Answer::Revoked, kByListKey, Answer::Cleared},
        {{"clean-10"}, Answer::Cleared, kByListKey},
        // A self-signed certificate that copies the CRL issuer's key identifier hides no revocation on its indirect
        // list.
        {{"points-indirect-revoked", "clean-10"}, Answer::Revoked, kByCopiedCrlIssuer, Answer::Cleared},
        {{"points-indirect", "clean-10"}, Answer::Cleared, kByCopiedCrlIssuer},
        // A list of the root's new key, which the root certified, revokes the CA whose certificate the root issued;
        // openssl passes over it.
        {{"root-renewed-ca-compromise", "clean-10"}, Answer::Revoked, kByRootRenewed, Answer::Cleared},
        {{"clean-10"}, Answer::Cleared, kByRootRenewed},
        // A list's signer counts for nothing through a path that holds a certificate that the host distrusts: a list of
        // the CA's name by a key that a distrusted CA certified clears nothing, and where it names the signer it leaves
        // the file untrusted. `chain` and openssl know no distrust.
        {{"distrusted-clean", "distrusted-ca-clean"}, Answer::Cleared, kByDistrustedIssuer},
        {{"distrusted-clean", "distrusted-ca-clean"}, Answer::Other, kByDistrustedIssuerDistrusted},
        {{"distrusted-compromise", "clean-10", "distrusted-ca-clean"},
         Answer::Revoked,
         kByDistrustedIssuer,
         Answer::Cleared},
        {{"distrusted-compromise", "clean-10", "distrusted-ca-clean"}, Answer::Unknown, kByDistrustedIssuerDistrusted},
        {{"clean-10", "distrusted-ca-clean"}, Answer::Cleared, kByDistrustedIssuerDistrusted},
        // Nor does another key's list lift a hold of the CA's own, though the module validated its certificate: a later
        // list of the renewed key that says removeFromCRL, complete or delta, leaves the signer held, as openssl finds.
        {{"releases-hold", "releases-renewed-removed"}, Answer::Revoked, kByReleases},
        {{"releases-hold", "releases-renewed-removed-delta"}, Answer::Revoked, kByReleases},
        // Nor where the renewed key signed the delta list under the CA key's identifier, on a complete list of the CA
        // that names nobody else: openssl takes it for the CA key's and finds its signature false; the rule weighs it
        // as the renewed key's, whose hold revokes as on its own lists.
        {{"cross-key-delta-hold", "cross-key-delta-removed-delta"}, Answer::Revoked, kByCrossKeyDelta, Answer::Other},
        {{"cross-key-delta-clean", "cross-key-delta-hold-delta"}, Answer::Revoked, kByCrossKeyDelta, Answer::Other},
        // A list's signer is validated as a file's own path is: a certificate of the CA's name, or of the CRL
        // issuer's, that may sign lists and that an authority issued which the root certified under constraints that
        // it breaks (a name of another organisation, a path too long, no basicConstraints but a keyUsage or a Netscape
        // type of a CA) says nothing; its list that names the signer leaves the file untrusted, where openssl's check
        // refuses the list's path (errors 47, 25, 79 on it) and clears by the CA's own.
        {{"constrained-name-constraints-compromise", "constrained-name-constraints-issuer-0", "clean-10"},
         Answer::Unknown,
         kByNameConstrained,
         Answer::Cleared},
        {{"constrained-path-length-compromise", "constrained-path-length-issuer-0", "constrained-path-length-issuer-1",
          "clean-10"},
         Answer::Unknown,
         kByPathLength,
         Answer::Cleared},
        {{"constrained-key-usage-compromise", "constrained-key-usage-issuer-0", "clean-10"},
         Answer::Unknown,
         kByKeyUsageOnly,
         Answer::Cleared},
        {{"constrained-netscape-compromise", "constrained-netscape-issuer-0", "clean-10"},
         Answer::Unknown,
         kByNetscapeType,
         Answer::Cleared},
        {{"constrained-indirect-compromise", "constrained-indirect-issuer-0", "points-indirect"},
         Answer::Unknown,
         kByNameConstrainedIndirect,
         kByOrder},
        // So do excluded subtrees, a policy that the authority requires and the forged certificate does not name
        // (openssl takes that path, and revokes by its list alone), the name constraints of a cross certificate by
        // which the root certified another root's key, and an extended key usage of the authority that the path
        // judged does not serve, for code signing, timestamps or a server (openssl asks none of a list's signer).
        {{"constrained-excluded-compromise", "constrained-excluded-issuer-0", "clean-10"},
         Answer::Unknown,
         kByExcludedSubtree,
         Answer::Cleared},
        {{"constrained-explicit-policy-compromise", "constrained-explicit-policy-issuer-0", "clean-10"},
         Answer::Unknown,
         kByExplicitPolicy,
         Answer::Cleared},
        {{"constrained-cross-compromise", "constrained-cross-issuer-0", "clean-10"},
         Answer::Unknown,
         kByConstrainedCross,
         Answer::Cleared},
        {{"constrained-email-compromise", "constrained-email-issuer-0", "clean-10"},
         Answer::Unknown,
         kByEmailOnly,
         Answer::Cleared},
        {{"clean-10", "constrained-name-constraints-issuer-0"}, Answer::Cleared, kByNameConstrained},
        {{"clean-10"}, Answer::Cleared, kByConstrainedCross},
        {{"clean-10"}, Answer::Cleared, kByKeyUsageOnly},
        {{"points-indirect"}, Answer::Cleared, kByNameConstrainedIndirect},
        // A list key of the CA's name revokes only while its own path holds: revoked by the root's list, of unknown
        // revocation, expired, not yet valid, in a loop of authorities, under a policy mapping that is inhibited, or
        // below an authority that only its caIssuers pointer names, its list that names the signer leaves the file
        // untrusted and its list that names nobody clears nothing; openssl clears by the CA's own list, and refuses
        // the list key's alone (errors 3, 9, 20; 23 at the signer for the revoked key), but for the expired one, whose
        // error 10 its command passes over, so that it clears by that list. An allowed policy mapping
        // and an authority that certified the root's key in turn revoke.
        {{"signer-paths-revoked-compromise", "clean-10"}, Answer::Revoked, kBySignerRevoked, Answer::Cleared},
        {{"signer-paths-revoked-compromise", "clean-10", "signer-paths-root"},
         Answer::Unknown,
         kBySignerRevoked,
         Answer::Cleared},
        {{"signer-paths-revoked-clean"}, Answer::Cleared, kBySignerRevoked},
        {{"signer-paths-revoked-clean", "signer-paths-root"}, Answer::Other, kBySignerRevoked, Answer::Revoked},
        {{"signer-paths-unknown-compromise", "clean-10"}, Answer::Unknown, kBySignerUnknown, Answer::Cleared},
        {{"signer-paths-unknown-compromise", "clean-10", "signer-paths-unknown-issuer-0"},
         Answer::Revoked,
         kBySignerUnknown,
         Answer::Cleared},
        {{"signer-paths-unknown-clean"}, Answer::Other, kBySignerUnknown},
        {{"signer-paths-unknown-clean", "signer-paths-unknown-issuer-0"}, Answer::Cleared, kBySignerUnknown},
        {{"signer-paths-expired-compromise", "clean-10"}, Answer::Unknown, kBySignerExpired, Answer::Cleared},
        {{"signer-paths-expired-clean"}, Answer::Other, kBySignerExpired, Answer::Cleared},
        {{"signer-paths-not-yet-valid-compromise", "clean-10"}, Answer::Unknown, kBySignerNotYetValid, Answer::Cleared},
        {{"signer-paths-not-yet-valid-clean"}, Answer::Other, kBySignerNotYetValid},
        {{"signer-paths-loop-compromise", "clean-10"}, Answer::Unknown, kBySignerLoop, Answer::Cleared},
        {{"signer-paths-loop-clean"}, Answer::Other, kBySignerLoop},
        {{"signer-paths-policy-compromise", "clean-10"}, Answer::Unknown, kBySignerPolicy, Answer::Cleared},
        {{"signer-paths-policy-clean"}, Answer::Other, kBySignerPolicy},
        {{"signer-paths-policy-mapped-compromise", "clean-10"},
         Answer::Revoked,
         kBySignerPolicyMapped,
         Answer::Cleared},
        {{"signer-paths-aia-compromise", "clean-10"}, Answer::Unknown, kBySignerAia, Answer::Cleared},
        {{"signer-paths-aia-clean"}, Answer::Other, kBySignerAia},
        {{"signer-paths-cross-pair-compromise", "clean-10"}, Answer::Revoked, kBySignerCrossPair, Answer::Cleared},
        {{"signer-paths-cross-pair-clean"}, Answer::Other, kBySignerCrossPair},
        // An indirect list's entry is of the issuer that its certificateIssuer names, or the entry before it names,
        // and of the list's own issuer before any names one.
        {{"signer-paths-indirect-inherited"}, Answer::Revoked, kBySignerIndirect},
        {{"signer-paths-indirect-named"}, Answer::Revoked, kBySignerIndirect},
        {{"signer-paths-indirect-other"}, Answer::Cleared, kBySignerIndirect},
        {{"signer-paths-indirect-other-inherited"}, Answer::Cleared, kBySignerIndirect},
        {{"signer-paths-indirect-own"}, Answer::Cleared, kBySignerIndirect},
        // A timestamp gives the time at which its signer is judged only where lists clear its authority, or none
        // speaks of it; where its revocation is unknown, the signer is judged at the time of the check. The signer's
        // key was compromised after the stamps.
        {{}, Answer::Cleared, kByStamps},
        {{"stamps-signer-compromised"}, Answer::Cleared, kByStamps},
        {{"stamps-signer-compromised"}, Answer::Cleared, kByStampsFlood},
        {{"stamps-signer-compromised", "stamps-new-key-tsa-held"}, Answer::Revoked, kByStamps},
        // The hold on the authority is hidden behind the flood, a list that names the authority does not verify, or
        // the lists of its CA are out of date.
        {{"stamps-signer-compromised", "stamps-new-key-tsa-held"}, Answer::Revoked, kByStampsFlood},
        {{"stamps-signer-compromised", "stamps-tsa-held-damaged"}, Answer::Revoked, kByStamps},
        {{"stamps-signer-compromised-outdated"}, Answer::Revoked, kByStamps},
        // A signer that the lists leave alone is trusted all the same, at the time of the check.
        {{"stamps-tsa-held-damaged"}, Answer::Cleared, kByStamps},
        // A list of the CA's name that nothing verifies and that names nobody leaves the stamps their time.
        {{"stamps-signer-compromised", "points-rollover-forged"}, Answer::Cleared, kByStamps},
        // A stamp's time is judged the same whoever signs the lists, and lists issued after it tell about it: the CA's
        // own key, a certificate of the CA's name that the root issued and that only signs lists, before the stamps or
        // after them, or a CRL issuer that the authority's point names. The signer "expired" expired after its stamp,
        // and "rsa" was superseded after its own.
        {{"stamp-lists-own-after"}, Answer::Cleared, kByStampListKeyExpired},
        {{"stamp-lists-key-after"}, Answer::Cleared, kByStampListKeyExpired},
        {{"stamp-lists-key-before"}, Answer::Cleared, kByStampListKeyExpired},
        {{"stamp-lists-own-superseded"}, Answer::Cleared, kByStampListKeyRsa},
        {{"stamp-lists-key-superseded"}, Answer::Cleared, kByStampListKeyRsa},
        {{"stamp-lists-key-after"}, Answer::Cleared, kByStampListKeyRsa},
        {{"stamp-lists-indirect-current"}, Answer::Cleared, kByStampIndirect},
        // The CRL issuer's only list out of date, or signed by another key, takes the stamps' time away, as the CA's
        // own would: the signer is expired at the time of the check.
        {{"stamp-lists-indirect-outdated"}, Answer::Expired, kByStampIndirect},
        {{"stamp-lists-indirect-forged"}, Answer::Expired, kByStampIndirect},
        // Lists of the CA's own key issued after the stamps tell of their time by the dates of their entries
        // (stamp_dates.py): an invalidityDate before the stamp revokes whatever the revocationDate and reason say, and
        // a delta list counts as the complete one does; an authority revoked since for what may be a compromise (a
        // hold too) leaves the file revoked, one superseded since does not; a list out of date takes the time away;
        // one issued after the time of the check tells of it, naming nobody or revoking from before the stamp.
        {{"stamp-dates-tsa-compromised-invalid-before"}, Answer::Revoked, kByStampListKeyExpired},
        {{"stamp-dates-tsa-superseded-invalid-before"}, Answer::Revoked, kByStampListKeyExpired},
        {{"stamp-dates-tsa-superseded-before"}, Answer::Revoked, kByStampListKeyExpired},
        {{"stamp-dates-tsa-superseded-before"}, Answer::Revoked, kByStampListKeyRsa},
        {{"stamp-dates-tsa-superseded-after"}, Answer::Cleared, kByStampListKeyExpired},
        {{"stamp-dates-tsa-compromised-after"}, Answer::Revoked, kByStampListKeyExpired},
        {{"stamp-dates-tsa-held-after"}, Answer::Revoked, kByStampListKeyExpired},
        {{"stamp-dates-outdated"}, Answer::Expired, kByStampListKeyExpired},
        {{"stamp-dates-base", "stamp-dates-delta-tsa-superseded-after"}, Answer::Cleared, kByStampListKeyExpired},
        {{"stamp-dates-base", "stamp-dates-delta-tsa-superseded-invalid-before"},
         Answer::Revoked,
         kByStampListKeyExpired},
        {{"stamp-dates-base", "stamp-dates-delta-tsa-compromised-after"}, Answer::Revoked, kByStampListKeyExpired},
        {{"stamp-dates-delta-tsa-superseded-after"}, Answer::Expired, kByStampListKeyExpired},
        {{"stamp-dates-after-the-check"}, Answer::Cleared, kByStampListKeyExpired},
        {{"stamp-dates-after-the-check-tsa-superseded-before"}, Answer::Revoked, kByStampListKeyExpired},
        {{"stamp-dates-base", "stamp-dates-after-the-check-tsa-superseded-before"},
         Answer::Revoked,
         kByStampListKeyExpired},
        // The same of the CA's list key's lists.
        {{"stamp-dates-key-tsa-compromised-after"}, Answer::Revoked, kByStampDatesKey},
        {{"stamp-dates-key-tsa-held-after"}, Answer::Revoked, kByStampDatesKey},
        {{"stamp-dates-key-tsa-superseded-invalid-before"}, Answer::Revoked, kByStampDatesKey},
        {{"stamp-dates-key-tsa-superseded-after"}, Answer::Cleared, kByStampDatesKey},
        {{"stamp-dates-key-outdated"}, Answer::Expired, kByStampDatesKey},
        // Also where the root certified the list key only after the stamp: its lists issued since tell of the stamp's
        // time as the CA's own would.
        {{"stamp-dates-late-key-after"}, Answer::Cleared, kByStampDatesLateKey},
        {{"stamp-dates-late-key-tsa-compromised-after"}, Answer::Revoked, kByStampDatesLateKey},
        {{"stamp-dates-late-key-tsa-superseded-after"}, Answer::Cleared, kByStampDatesLateKey},
        // Also where the list that names the authority or the signer is signed by a key that the root certified after
        // the stamp: superseded since the stamp, the stamp keeps its time and the signer its trust; revoked before the
        // stamp, for keyCompromise or superseded, the file is revoked; as by the CA's own key.
        {{"late-list-key-tsa-superseded-after"}, Answer::Cleared, kByLateListKeyExpired},
        {{"late-list-key-tsa-superseded-before"}, Answer::Revoked, kByLateListKeyExpired},
        {{"late-list-key-tsa-compromised-invalid-before"}, Answer::Revoked, kByLateListKeyExpired},
        {{"stamp-dates-tsa-superseded-after"}, Answer::Cleared, kByLateListKeyExpired},
        {{"stamp-dates-tsa-superseded-before"}, Answer::Revoked, kByLateListKeyExpired},
        {{"late-list-key-rsa-superseded-after"}, Answer::Cleared, kByLateListKeyRsa},
        {{"late-list-key-rsa-superseded-before"}, Answer::Revoked, kByLateListKeyRsa},
        {{"late-list-key-tsa-superseded-before"}, Answer::Revoked, kByLateListKeyRsa},
        // The authority revoked after the stamp for keyCompromise or held, and a signer revoked after its stamp for
        // keyCompromise, read as by the CA's own key; a delta list of the key on its list that holds a critical
        // extension that no reader knows takes the stamp's time away, as the CA's own would.
        {{"late-list-key-tsa-compromised-after"}, Answer::Revoked, kByLateListKeyExpired},
        {{"late-list-key-tsa-held-after"}, Answer::Revoked, kByLateListKeyExpired},
        {{"late-list-key-rsa-compromised-after"}, Answer::Cleared, kByLateListKeyRsa},
        {{"stamps-signer-compromised"}, Answer::Cleared, kByLateListKeyRsa},
        {{"late-list-key-tsa-superseded-after-freshest"}, Answer::Cleared, kByLateListKeyExpired},
        {{"late-list-key-tsa-superseded-after-freshest", "late-list-key-unknown-critical-delta"},
         Answer::Expired,
         kByLateListKeyExpired},
        // A revocation date in a form that RFC 5280 does not prescribe dates the revocation as its text says, before
        // the stamp or after it.
        {{"time-forms-before-generalized"}, Answer::Revoked, kByLateListKeyExpired},
        {{"time-forms-before-fraction"}, Answer::Revoked, kByLateListKeyExpired},
        {{"time-forms-before-minutes"}, Answer::Revoked, kByLateListKeyExpired},
        {{"time-forms-before-offset"}, Answer::Revoked, kByLateListKeyExpired},
        {{"time-forms-after-generalized"}, Answer::Cleared, kByLateListKeyExpired},
        {{"time-forms-after-fraction"}, Answer::Cleared, kByLateListKeyExpired},
        {{"time-forms-after-minutes"}, Answer::Cleared, kByLateListKeyExpired},
        {{"time-forms-after-offset"}, Answer::Cleared, kByLateListKeyExpired},
        // No list's signer counts that is not valid by the time of the check: a list key certified after it clears
        // nothing by a list issued since, with a stamp or without, where the CA's own list issued since clears; openssl
        // refuses that list's path (error 9 on it).
        {{"after-check-list-key-clean"}, Answer::Other, kByAfterCheckListKey},
        {{"after-check-list-key-clean", "clean-10"}, Answer::Cleared, kByAfterCheckListKey},
        {{"after-check-list-key-clean"}, Answer::Expired, kByAfterCheckListKeyExpired},
        {{"stamp-dates-after-the-check"}, Answer::Cleared, kByAfterCheckListKeyExpired},
        // The signer's own entry, on a list issued after its stamp: invalid since before the stamp it is revoked, held
        // since the stamp it is not.
        {{"stamp-dates-rsa-compromised-invalid-before"}, Answer::Revoked, kByStampListKeyRsa},
        {{"stamp-dates-rsa-held-after"}, Answer::Cleared, kByStampListKeyRsa},
        // Distrust holds on the path of the authority's list signer too: a hold on the authority by the CA's new key,
        // which the host distrusts, counts for nothing but names the authority, so the stamps give no time and the
        // signer is judged at the time of the check, trusted where the lists leave it alone, revoked where its key was
        // compromised.
        {{"stamps-new-key-tsa-held"}, Answer::Revoked, kByStamps},
        {{"stamps-new-key-tsa-held"}, Answer::Cleared, kByStampsNewKeyDistrusted},
        {{"stamps-signer-compromised", "stamps-new-key-tsa-held"}, Answer::Revoked, kByStampsNewKeyDistrusted},
        {{"stamps-signer-compromised"}, Answer::Cleared, kByStampsNewKeyDistrusted},
    };
    for (const auto& c : cases)
    {
        for (const std::vector<std::string>& order : Orders(c.lists))
        {
            std::vector<std::string> crls = {Pki("root.crl")};
            for (const std::string& name : order)
                crls.push_back(Fixture("fixtures/revocation/lists/" + name + ".crl"));
            for (const Road& road : kRoads)
            {
                if (road.answer == ByChain && c.files.serverChain.empty())
                    continue;
                // A file's road says "unknown" where `chain` says that it cannot tell.
                const Answer expected =
                    c.answer == Answer::Unknown && road.answer == ByChain ? Answer::Other : c.answer;
                EXPECT_EQ(road.answer(crls, c.files), expected)
                    << road.name << ' ' << c.files.name << ' ' << testing::PrintToString(order);
            }
            if (c.files.serverChain.empty() || c.openssl == kByOrder)
                continue;
            const Answer byItsRule = c.answer == Answer::Unknown ? Answer::Other : c.answer;
            EXPECT_EQ(ByOpenSsl(crls, c.files), c.openssl == kSame ? byItsRule : c.openssl)
                << "openssl " << c.files.name << ' ' << testing::PrintToString(order);
        }
    }
}

/// Signed by a signer for code signing and server authentication, under a CA that states a purpose of KIND, beside a
/// key of the CA's name that signs only its lists and states the same (purposes.py): KIND is none, any, code-signing,
/// vendor (under the vendor's code-signing arc), time-stamping, server-auth or email.
Signed ByPurposes(const std::string& kind)
{
    const std::string files = Fixture("fixtures/revocation/purposes-" + kind);
    return {
        .name = "under a CA and beside a list key that state " + kind,
        .image = files + ".exe",
        .catalogue = files + ".cat",
        .member = Fixture("component/crypto/file_signature_verifier/fixtures/unsigned32.exe"),
        .packageSignature = files + ".p7x",
        .serverChain = {files + "-chain.pem"},
    };
}

TEST(RevocationRoads, APathAndItsListSignersPathAllowTheSamePurposesOnEveryRoad)
{
    // The files' roads judge for code signing, which the vendor's arc allows, and `chain` for server authentication:
    // the CA's purpose decides whether the path holds, and the list key's whether its list speaks, by one rule.
    const struct
    {
        const char* kind;
        Answer file;
        Answer chain;
    } cases[] = {
        {"none", Answer::Revoked, Answer::Revoked},       {"any", Answer::Revoked, Answer::Revoked},
        {"code-signing", Answer::Revoked, Answer::Other}, {"vendor", Answer::Revoked, Answer::Other},
        {"time-stamping", Answer::Other, Answer::Other},  {"server-auth", Answer::Other, Answer::Revoked},
        {"email", Answer::Other, Answer::Other},
    };
    for (const auto& c : cases)
    {
        const Signed files = ByPurposes(c.kind);
        for (const bool revoked : {false, true})
        {
            const std::vector<std::string> crls = {Pki("root.crl"),
                                                   Fixture("fixtures/revocation/lists/purposes-" + std::string(c.kind) +
                                                           (revoked ? "-revoked" : "") + ".crl")};
            // Where the list does not revoke, it clears the path that holds.
            const auto expected = [&](Answer answer) {
                return !revoked && answer == Answer::Revoked ? Answer::Cleared : answer;
            };
            for (const Road& road : kRoads)
            {
                EXPECT_EQ(road.answer(crls, files), expected(road.answer == ByChain ? c.chain : c.file))
                    << road.name << ' ' << files.name << (revoked ? ", revoked" : "");
            }
        }
    }
}

} // namespace
} // namespace test
