/*
 * Issues short certificate chains from textual requests, runs the path validator on them at the
 * fixture's fixed time and compares the flags left on the chain with the expected ones. Requests
 * written root first become a leaf-first chain through MakeChain and Wrap; Validate then runs the
 * validator and reads the flags back with StatusOf. Return code and findings are separate: a
 * faulty chain still validates with vyr::sOK. Flags accumulate on a chain object, so a test that
 * needs a clean start builds a new chain. Some tests edit issued DER bytes, which works because
 * the validator checks no signatures.
 */
#include "provider_fixture.h"

#include "common/chain_verdict.h"
#include "validation/ev_metadata.h"
#include "validation/ev_roots.h"

#include <crypto/asn1/der/oid_text.h>
#include <support/bytes.h>
#include <support/pkits.h>

#include <algorithm>

namespace crypto::crypto_provider {
namespace {

using test::CertificateRequest;
using test::Issue;
using test::kCa;
using enum ChainError;

// Splits validation in two: TryValidate returns the raw result, for calls that are meant to fail,
// while Validate expects success and returns the flags.
class PathValidation : public ProviderFixture
{
protected:
    /// The root comes first, and each certificate issues the next.
    vyr::intrusive_ptr<ICertificateChain> MakeChain(const std::vector<CertificateRequest>& requests) const
    {
        // Wrap takes the leaf first but the requests run from the root, so each new body goes to
        // the front. Root, CA and leaf grow the vector as [root], [CA, root], [leaf, CA, root].
        std::vector<test::Bytes> bodies;
        test::Certificate last;
        for (const CertificateRequest& request : requests)
        {
            // An empty vector marks the first request, which has no issuer and signs itself. For
            // later ones `last` must still hold the previous certificate and its key while Issue
            // reads it; it is replaced only afterwards.
            last = bodies.empty() ? test::IssueSelfSigned(request) : Issue(request, last);
            bodies.insert(bodies.begin(), last.der);
        }
        return Wrap(bodies);
    }

    // Each call creates its own validator, so what carries over from one validation to the next is
    // the chain's stored flags. A non-null `policies` receives the policies found valid for the
    // path.
    vyr::result_t TryValidate(ICertificateChain* chain, KeyPurpose purpose, PolicyList* policies = nullptr) const
    {
        vyr::intrusive_ptr<ICertificatePathValidator> validator;
        VYR_CHECK_RESULT(provider_->CreateCertificatePathValidator(validator.put()));
        return validator->ValidateCertificateChain(chain, purpose, now_, policies);
    }

    // A failed expectation here does not stop the test: the flags are still read and returned, so
    // a second mismatch may follow from the first.
    ChainStatus Validate(const vyr::intrusive_ptr<ICertificateChain>& chain,
                         KeyPurpose purpose = KeyPurpose::CodeSigning, PolicyList* policies = nullptr) const
    {
        EXPECT_EQ(TryValidate(chain.get(), purpose, policies), vyr::sOK);
        return StatusOf(chain);
    }

    // These are requests, not certificates. MakeChain issues them anew on each call, and the
    // issuer follows from the position in the list, so the same request can serve in many chains.
    const CertificateRequest root_{"/CN=Root", {kCa}};
    const CertificateRequest ca_{"/CN=CA", {kCa}};
    const CertificateRequest leaf_{"/CN=Leaf"};
};

// A case counts as accepted when at least one of the chains built for its leaf passes, since
// several paths may lead to the anchor and some of them may be bad.
TEST_F(PathValidation, AgreesWithPkits)
{
    // The fake caller offers this anchor as a parent to whatever certificate asks, so it must be
    // in place before the first BuildOwn.
    caller_->roots = {test::ReadPkitsTrustAnchor()};
    // A weak signature is tested apart from the verdict, so that a chain with that flag counts as
    // rejected even where the verdict is vyr::sOK.
    const auto isAccepted = [&](const vyr::intrusive_ptr<ICertificateChain>& chain) {
        const ChainStatus status = Validate(chain, KeyPurpose::Any);
        return common::GetChainVerdict(status) == vyr::sOK && !status.errors.Has(WeakSignature);
    };

    // Both totals are compared with fixed numbers after the loop. Without that, a reader that
    // returned no cases would let the test pass with nothing checked.
    size_t agreeing = 0;
    size_t needingRevocation = 0;
    for (const test::PkitsCase& pkits : test::ReadPkitsCases())
    {
        SCOPED_TRACE(pkits.name);
        const Built built = BuildOwn(pkits.leaf, pkits.otherCertificates);
        const bool accepted = std::any_of(built.chains.begin(), built.chains.end(), isAccepted);
        // Two marks override the suite's own verdict: a valid case that is rejectedByDesign must
        // fail, and a case that needsRevocation must pass whatever `valid` says.
        EXPECT_EQ(accepted, (pkits.valid && !pkits.rejectedByDesign) || pkits.needsRevocation);
        // Adds 1 or 0. It compares with the suite's bare verdict, so the deviations allowed above
        // lower this total instead of failing the case.
        agreeing += accepted == pkits.valid;
        needingRevocation += pkits.needsRevocation;
    }
    EXPECT_EQ(agreeing, 174U);
    EXPECT_EQ(needingRevocation, 46U);
}

// Gives each row one deviation from a good chain, so that the flag it raises can be traced to a
// single cause. Rows without a flag mark the near misses that must stay acceptable.
TEST_F(PathValidation, ReportsEachFindingAsItsOwnFlag)
{
    // Marked critical, so the validator may not pass over it although it does not know the
    // identifier.
    const std::string unknownCritical = "1.2.3.4=critical,DER:0500";
    // Used in two rows that differ only in the critical mark: without it the odd qualifier is
    // tolerated, with it the chain gets NotSupportedCriticalExt.
    const std::string oddQualifier = "DER:3014301206032A0304300B300906032A03050C026869";
    // The validity period includes both ends: with now_ at 2020-01-01 00:00:00, a notAfter or
    // notBefore of exactly that time passes, and a notBefore one second later gives NotTimeValid.
    // The anchor is not exempt: its dates, digest, usage, path length and critical extensions are
    // judged as well.
    const struct
    {
        const char* name;
        // Purposes are checked against code signing, Validate's default. anyExtendedKeyUsage
        // satisfies it, but where application policies are present too they decide, so a
        // codeSigning extended usage does not rescue that leaf.
        std::vector<CertificateRequest> chain;
        // The exact set, not a subset. The single certificate shows that findings add up: its
        // unsuitable key usage does not keep the unknown critical extension from being reported.
        ChainErrors errors;
    } cases[] = {
        {"plain", {root_, ca_, leaf_}, {}},
        {"last valid second", {root_, {.subject = "/CN=Leaf", .notAfter = "20200101000000Z"}}, {}},
        {"first valid second", {root_, {.subject = "/CN=Leaf", .notBefore = "20200101000000Z"}}, {}},
        {"not yet valid", {root_, {.subject = "/CN=Leaf", .notBefore = "20200101000001Z"}}, NotTimeValid},
        {"expired anchor", {{.subject = "/CN=Root", .notAfter = "20191231235959Z"}, leaf_}, NotTimeValid},
        {"SHA-1 anchor", {{.subject = "/CN=Root", .digest = "SHA1"}, leaf_}, WeakSignature},
        {"anchor for another purpose", {{"/CN=Root", {"extendedKeyUsage=serverAuth"}}, leaf_}, NotValidForUsage},
        {"anchor's path length", {{"/CN=Root", {kCa + ",pathlen:0"}}, ca_, leaf_}, InvalidBasicConstraints},
        {"anchor's critical extension", {{"/CN=Root", {unknownCritical}}, leaf_}, NotSupportedCriticalExt},
        {"CA for another purpose", {root_, {"/CN=CA", {kCa, "extendedKeyUsage=serverAuth"}}, leaf_}, NotValidForUsage},
        {"CA's critical extension", {root_, {"/CN=CA", {kCa, unknownCritical}}, leaf_}, NotSupportedCriticalExt},
        {"any purpose", {root_, {"/CN=Leaf", {"extendedKeyUsage=anyExtendedKeyUsage"}}}, {}},
        {"vendor's code signing", {root_, {"/CN=Leaf", {"extendedKeyUsage=1.2.840.113635.100.4.9"}}}, {}},
        {"application policies decide",
         {root_, {"/CN=Leaf", {"extendedKeyUsage=codeSigning", "1.3.6.1.4.1.311.21.10=DER:3007300506032A0304"}}},
         NotValidForUsage},
        {"key usage", {root_, {"/CN=Leaf", {"keyUsage=keyEncipherment"}}}, NotValidForUsage},
        {"two key usages", {root_, {"/CN=Leaf", {"keyUsage=cRLSign", "keyUsage=digitalSignature"}}}, InvalidExtension},
        {"an unknown extension twice",
         {root_, {"/CN=Leaf", {"1.2.3.4=DER:0500", "1.2.3.4=DER:0500"}}},
         InvalidExtension},
        {"half a CA", {root_, {"/CN=Leaf", {"keyUsage=digitalSignature,keyCertSign"}}}, InconsistentCaBits},
        {"marker extension", {root_, {"/CN=Leaf", {"1.2.840.113635.100.6.1.13=critical,DER:0500"}}}, {}},
        {"marker with a value",
         {root_, {"/CN=Leaf", {"1.2.840.113635.100.6.1.13=critical,DER:0101FF"}}},
         NotSupportedCriticalExt},
        {"odd qualifier", {root_, {"/CN=Leaf", {"2.5.29.32=" + oddQualifier}}}, {}},
        {"critical odd qualifier",
         {root_, {"/CN=Leaf", {"2.5.29.32=critical," + oddQualifier}}},
         NotSupportedCriticalExt},
        {"single certificate",
         {{"/CN=Leaf", {"keyUsage=keyCertSign", unknownCritical}}},
         NotValidForUsage | NotSupportedCriticalExt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Validate(MakeChain(test.chain)), ChainStatus{test.errors}) << test.name;
}

// The root carries the constraints and the leaf the names, so a flag shows that a constraint
// reaches down from the anchor.
TEST_F(PathValidation, AppliesNameConstraints)
{
    // DNS names are compared by whole labels, without regard to case or a final dot: b.c covers
    // A.B.c. but not ab.c. A leading dot demands a further label, so .b.c covers a.b.c and not b.c
    // itself.
    const struct
    {
        std::string constraints;
        // A wildcard is judged by what it could stand for. *.b.c reaches beyond a permitted a.b.c,
        // so it is not permitted, and it can stand for an excluded a.b.c, so it is excluded.
        std::string names;
        // A name can be both excluded and not permitted, and then both flags appear. URI
        // constraints are not evaluated: they are passed over unless the extension is critical,
        // which gives NotSupportedNameConstraint even for a name that would fit.
        ChainErrors errors;
    } cases[] = {
        {"permitted;DNS:b.c", "DNS:A.B.c.,DNS:b.c", {}},
        {"permitted;DNS:b.c", "DNS:b.c,DNS:ab.c", NotPermittedNameConstraint},
        {"permitted;DNS:.b.c", "DNS:a.b.c", {}},
        {"permitted;DNS:.b.c", "DNS:b.c", NotPermittedNameConstraint},
        {"permitted;DNS:a.b.c", "DNS:*.b.c", NotPermittedNameConstraint},
        {"excluded;DNS:a.b.c", "DNS:*.b.c", ExcludedNameConstraint},
        {"excluded;DNS:a.b.c", "DNS:x.b.c", {}},
        {"permitted;DNS:x.y,excluded;DNS:b.c", "DNS:b.c", ExcludedNameConstraint | NotPermittedNameConstraint},
        {"permitted;email:Me@b.c", "email:me@B.c,DNS:other", {}},
        {"permitted;email:Me@b.c", "email:you@b.c", NotPermittedNameConstraint},
        {"permitted;IP:10.0.0.0/255.0.0.0", "IP:10.1.2.3", {}},
        {"permitted;IP:10.0.0.0/255.0.0.0", "IP:11.1.2.3", NotPermittedNameConstraint},
        {"permitted;IP:10.0.0.0/255.0.0.0", "IP:::10.1.2.3", NotPermittedNameConstraint},
        {"permitted;IP:10.0.0.1/255.0.0.0", "IP:10.0.0.1", NotPermittedNameConstraint},
        {"excluded;IP:fe80::/ffff::", "IP:fe80::1", ExcludedNameConstraint},
        {"permitted;DNS:b.c", "DER:30058703010203", InvalidNameConstraints},
        {"permitted;URI:b.c", "URI:http://x.y/", {}},
        {"critical,permitted;URI:b.c", "URI:http://b.c/", NotSupportedNameConstraint},
    };
    for (const auto& test : cases)
    {
        const auto chain = MakeChain(
            {{"/CN=Root", {"nameConstraints=" + test.constraints}}, {"/CN=Leaf", {"subjectAltName=" + test.names}}});
        EXPECT_EQ(Validate(chain), ChainStatus{test.errors}) << test.constraints << " against " << test.names;
    }
}

// A common name is held to DNS constraints when the certificate has no DNS or IP alternative name.
// An email alternative name does not lift the check.
TEST_F(PathValidation, ConstrainsTheCommonNamesThatHostMatchingReads)
{
    // The check covers wildcards and every common name in the subject, so a good a.b.c does not
    // hide a second evil.com. "Example Signer" and "intranet", which have no dot, are not treated
    // as host names.
    const struct
    {
        std::string subject;
        std::vector<std::string> extensions;
        ChainErrors errors;
    } cases[] = {
        {"/CN=evil.com", {}, NotPermittedNameConstraint},
        {"/CN=*.com", {}, NotPermittedNameConstraint},
        {"/CN=a.b.c/CN=evil.com", {}, NotPermittedNameConstraint},
        {"/CN=evil.com", {"subjectAltName=email:me@b.c"}, NotPermittedNameConstraint},
        {"/CN=A.B.c", {}, {}},
        {"/CN=Example Signer", {}, {}},
        {"/CN=intranet", {}, {}},
        {"/CN=evil.com", {"subjectAltName=DNS:a.b.c"}, {}},
        {"/CN=evil.com", {"subjectAltName=IP:10.1.2.3"}, {}},
    };
    const CertificateRequest root{"/CN=Root", {"nameConstraints=permitted;DNS:b.c,permitted;IP:10.0.0.0/255.0.0.0"}};
    for (const auto& test : cases)
        EXPECT_EQ(Validate(MakeChain({root, {test.subject, test.extensions}})), ChainStatus{test.errors})
            << test.subject;

    // Only the end entity's names are matched with a host.
    EXPECT_EQ(Validate(MakeChain({root, {"/CN=ca.example.org", {kCa}}, {"/CN=a.b.c"}})), ChainStatus{});
}

// The work grows with subtrees times names, so the product is bounded, and a chain beyond the
// bound is refused with InvalidNameConstraints instead of being compared in full.
TEST_F(PathValidation, BoundsTheWorkOnNameConstraints)
{
    const auto repeat = [](const std::string& item, int count) {
        std::string list;
        while (count-- > 0)
            list += item;
        return list;
    };
    // The email subtrees match none of the leaf's names. An error therefore comes from the amount
    // of work and not from an excluded name.
    const auto check = [&](int subtrees, const CertificateRequest& leaf) {
        const std::string constraints = "nameConstraints=critical" + repeat(",excluded;email:x.y", subtrees);
        return Validate(MakeChain({{"/CN=Root", {constraints}}, leaf})).errors;
    };

    // One name plus 1023 repeats makes 1024. With 1023 subtrees that is 1,047,552 comparisons,
    // which pass; with 1024 subtrees it is 1,048,576, which do not.
    const CertificateRequest alternatives{"/CN=Leaf", {"subjectAltName=DNS:a" + repeat(",DNS:a", 1023)}};
    EXPECT_EQ(check(1023, alternatives), ChainErrors());
    EXPECT_EQ(check(1024, alternatives), InvalidNameConstraints);
    // Email addresses in the subject count towards the bound just as alternative names do; this
    // leaf has no alternative names at all.
    EXPECT_EQ(check(1024, {repeat("/emailAddress=a@b", 1024)}), InvalidNameConstraints);
}

TEST_F(PathValidation, ACertificateThatDoesNotParseInvalidatesTheChain)
{
    // The twin has the root's name, so that skipping it leaves no gap in the names.
    const CertificateRequest twin{"/CN=Root", {"basicConstraints=DER:0500"}};
    const CertificateRequest expired{.subject = "/CN=Leaf", .notAfter = "20150101000000Z"};
    // The second leaf adds an ordinary finding, to show that expiry does not displace the graver
    // CertificateInvalid.
    for (const auto& leaf : {leaf_, expired})
    {
        const auto chain = MakeChain({root_, twin, leaf});
        EXPECT_EQ(provider_->VerifyChainPolicy(ChainPolicy::Content, chain.get(), now_),
                  ProviderResult::CertificateInvalid);
        // NotTimeValid is masked because the leaves differ in it; what remains must be exactly
        // InvalidExtension for both.
        EXPECT_EQ(StatusOf(chain).errors.Without(NotTimeValid), InvalidExtension);
    }
}

// openssl decodes a certificate's key identifier and CRL distribution points, and refuses the certificate where it
// cannot ("invalid certificate"), though the path needs neither.
TEST_F(PathValidation, ExtensionsThatOpensslDecodesMustDecode)
{
    // The policy's result is dropped and the flags are read instead, since they tell a bad
    // extension from other reasons for refusal.
    const auto errors = [&](const std::string& extension) {
        const auto chain = MakeChain({root_, {"/CN=Leaf", {extension}}});
        (void)provider_->VerifyChainPolicy(ChainPolicy::Content, chain.get(), now_);
        return StatusOf(chain).errors;
    };
    // These values must not raise InvalidExtension. Other flags are left open here, unlike in the
    // tests that compare the whole status.
    for (const char* honest : {"subjectKeyIdentifier=hash", "crlDistributionPoints=URI:http://a.example/b.crl",
                               "crlDistributionPoints=DER:3012301081020780a20a8608687474703a2f2f61"})
        EXPECT_FALSE(errors(honest).HasAny(InvalidExtension)) << honest;
    // Each value is complete enough for the certificate to be issued with it, but its content does
    // not decode as the extension's type.
    for (const char* malformed : {"subjectKeyIdentifier=DER:3003020100", "crlDistributionPoints=DER:30023000",
                                  "crlDistributionPoints=DER:3003020100", "crlDistributionPoints=DER:30043002a000a100",
                                  "crlDistributionPoints=DER:30043002a100", "crlDistributionPoints=DER:30043002a300"})
        EXPECT_TRUE(errors(malformed).HasAny(InvalidExtension)) << malformed;
}

// Self-issued CAs do not count towards a path length. If two unreadable names were taken as equal,
// the CA below would escape the root's pathlen:0, so such names must not match.
TEST_F(PathValidation, NamesThatCannotBeRenderedDoNotMakeACertificateSelfIssued)
{
    // A relative name whose SET is marked primitive stops the renderer, not the parser. No signature is checked here.
    const auto spoilNames = [](test::Bytes body) {
        const test::Bytes commonName = test::FromHex("0603550403");
        // Back from the identifier lie the SEQUENCE's length and tag, then the SET's length and
        // tag: four octets, as long as both lengths are short. The expectation in the loop catches
        // a name for which this does not hold.
        constexpr ptrdiff_t kSetBefore = 4;
        // Stepping one octet past each hit finds the next name, so issuer and subject are both
        // changed. The edit keeps the size, so no enclosing length needs correcting.
        for (auto at = body.begin();
             (at = std::search(at, body.end(), commonName.begin(), commonName.end())) != body.end(); ++at)
        {
            EXPECT_EQ(at[-kSetBefore], 0x31);
            at[-kSetBefore] = 0x11;
        }
        return body;
    };
    // The root allows no CA beneath it except a self-issued one, so the path length error reveals
    // how the CA was classed.
    const auto root = test::IssueSelfSigned({"/CN=Root", {kCa + ",pathlen:0"}});
    const auto ca = Issue(ca_, root);
    const auto chain = Wrap({spoilNames(Issue(leaf_, ca).der), spoilNames(ca.der), spoilNames(root.der)});

    // The CA counts, so pathlen:0 is exceeded. Nothing else is reported, which shows that the
    // altered names still parse.
    EXPECT_EQ(Validate(chain), ChainStatus{InvalidBasicConstraints});
    EXPECT_EQ(chain->GetLastCertificate()->IsSelfSigned(), vyr::sFalse);
    // An empty name is a different matter from an unreadable one: it can be rendered, it equals
    // itself, and the certificate counts as self-signed.
    EXPECT_EQ(MakeChain({{""}})->GetLastCertificate()->IsSelfSigned(), vyr::sOK);
}

TEST_F(PathValidation, OnlyNamesThatMatchMakeACertificateSelfIssued)
{
    // The renewed CA's subject is its issuer's name; as a TeletexString it reads the same but no longer matches the
    // UTF8String, whose case is folded. No signature is checked here.
    const auto asTeletexSubject = [](test::Bytes body) {
        // The type of a common name and the value "Root" as a UTF8String.
        const test::Bytes commonName = test::FromHex("06035504030C04526F6F74");
        // The issuer comes before the subject in a certificate. Both read "Root" here, so the
        // first hit is the issuer and the second, searched from one octet on, is the subject.
        const auto issuer = std::search(body.begin(), body.end(), commonName.begin(), commonName.end());
        const auto subject = std::search(issuer + 1, body.end(), commonName.begin(), commonName.end());
        // Octet 5 follows the five octets of the identifier and holds the string's type. The value
        // and its length stay as they are.
        subject[5] = 0x14;
        return body;
    };
    const auto root = test::IssueSelfSigned({"/CN=Root", {kCa + ",pathlen:0"}});
    const auto renewed = Issue({"/CN=Root", {kCa}}, root);
    // Both runs use the same renewed certificate. Unaltered it is self-issued and exempt from
    // pathlen:0; with the look-alike subject it counts, and the path becomes too long.
    for (const auto& [lookAlike, expected] : {std::pair{false, ChainStatus{}}, {true, {InvalidBasicConstraints}}})
    {
        // Keeps the key beside the altered body, so that the leaf can be issued under the very
        // certificate that goes into the chain.
        const test::Certificate ca{lookAlike ? asTeletexSubject(renewed.der) : renewed.der, renewed.key};
        const auto chain = Wrap({Issue(leaf_, ca).der, ca.der, root.der});
        EXPECT_EQ(Validate(chain), expected) << lookAlike;
    }
}

// Maps each of 20 policies to all 20, on eight CAs in a row. Tracking every route separately would
// multiply by 20 per level, up to 20^8 or 25,600,000,000; the test ends in reasonable time only if
// equal policies are merged.
TEST_F(PathValidation, CrossMappedPoliciesDoNotMultiply)
{
    constexpr size_t kPolicies = 20;
    std::string policies = "certificatePolicies=";
    std::string mappings = "policyMappings=";
    for (size_t from = 0; from < kPolicies; ++from)
    {
        policies += "1.2.3." + std::to_string(from) + ",";
        for (size_t to = 0; to < kPolicies; ++to)
            mappings += "1.2.3." + std::to_string(from) + ":1.2.3." + std::to_string(to) + ",";
    }
    // Both lists were built with a comma after each item, and the last one has to go.
    policies.pop_back();
    mappings.pop_back();

    std::vector requests{root_};
    for (int i = 0; i < 8; ++i)
    {
        // requireExplicitPolicy:0 demands a valid policy from here on, so a clean status also
        // proves that the policies survived the mappings.
        requests.push_back(
            {"/CN=CA " + std::to_string(i), {kCa, policies, mappings, "policyConstraints=requireExplicitPolicy:0"}});
    }
    requests.push_back({"/CN=Leaf", {policies}});

    PolicyList valid;
    EXPECT_EQ(Validate(MakeChain(requests), KeyPurpose::Any, &valid), ChainStatus{});
    // One entry per policy, without duplicates from the many routes that lead to it.
    EXPECT_EQ(valid.size(), kPolicies);
}

TEST_F(PathValidation, ExtendedValidationNeedsTheListedRootAndItsPolicy)
{
    const std::string listedPolicy = "2.16.840.1.114412.2.1";
    // Pairs the real root's certificate with a fresh key, as its private key is not to be had. The
    // leaf's signature cannot match the root, but only the information flag is read and the
    // validator checks no signatures.
    const test::Certificate listed{
        test::ReadPemCertificates("/usr/share/ca-certificates/mozilla/DigiCert_Global_Root_G2.crt").at(0),
        test::MakeEcKey()};
    const auto isEv = [&](const test::Certificate& root, const std::string& policy) {
        const auto leaf = Issue({"/CN=Leaf", {"certificatePolicies=" + policy}}, root);
        return Validate(Wrap({leaf.der, root.der}), KeyPurpose::ServerAuth).infos.Has(ChainInfo::ExtendedValidation);
    };
    // Root and policy must both match: other policies under the listed root fail, and so does the
    // listed policy under a root of the test's own.
    EXPECT_TRUE(isEv(listed, listedPolicy));
    EXPECT_FALSE(isEv(listed, "2.23.140.1.1"));
    EXPECT_FALSE(isEv(listed, "2.5.29.32.0"));
    EXPECT_FALSE(isEv(test::IssueSelfSigned(root_), listedPolicy));

    const certificate::ExtendedValidationMetadata metadata(tracer_);
    for (const certificate::EvRootEntry& entry : certificate::kEvRoots)
    {
        const test::Bytes fingerprint = test::FromHex(entry.sha256Fingerprint);
        // An entry with no fingerprint must not be matched by an empty one, or a chain without a
        // usable fingerprint could pass as extended validation.
        EXPECT_EQ(metadata.IsCertificateChainEv(fingerprint, {asn1::der::StringToOid(entry.policyOid)}),
                  !fingerprint.empty())
            << entry.caName;
    }
}

TEST_F(PathValidation, AFailureLeavesTheStatusAndAFindingAddsToIt)
{
    // An empty chain can be wrapped but not validated: it is an argument error and not a finding.
    EXPECT_EQ(TryValidate(Wrap({}).get(), KeyPurpose::Any), vyr::errInvalidArgument);

    const auto chain = MakeChain({root_, {.subject = "/CN=Leaf", .notAfter = "20150101000000Z"}});
    chain->SetChainStatusFlags({UntrustedRoot});
    // A purpose outside the known values fails the call. The flag set beforehand must come through
    // unchanged, neither cleared nor added to.
    EXPECT_EQ(TryValidate(chain.get(), KeyPurpose{5}), vyr::errInvalidArgument);
    EXPECT_EQ(StatusOf(chain), ChainStatus{UntrustedRoot});
    // A successful run merges its finding into the existing flags instead of overwriting them.
    EXPECT_EQ(Validate(chain), ChainStatus{UntrustedRoot | NotTimeValid});

    ChainStatus anchor;
    // The last certificate is the root. The leaf's expiry belongs to the chain's status and must
    // not be noted against the anchor.
    chain->GetLastCertificate()->GetStatusFlags(&anchor);
    EXPECT_EQ(anchor, ChainStatus{});
}

TEST_F(PathValidation, PoliciesGiveTheVerdictOfTheGravestError)
{
    // Builds a new chain for each call, because flags set or found earlier would stay and distort
    // the next verdict.
    const auto verify = [&](ChainPolicy policy, ChainErrors errors = {}) {
        const auto chain = MakeChain({root_, {"/CN=Leaf", {"extendedKeyUsage=codeSigning"}}});
        chain->SetChainStatusFlags({errors});
        return provider_->VerifyChainPolicy(policy, chain.get(), now_);
    };
    // Content tolerates these three. For the rest the order of gravity is invalid, revoked,
    // untrusted, expired: NotTimeValid alone gives Expired, but together with PartialChain it
    // gives Untrusted.
    EXPECT_EQ(verify(ChainPolicy::Content, RevocationStatusUnknown | WeakSignature | InconsistentCaBits), vyr::sOK);
    EXPECT_EQ(verify(ChainPolicy::Content, NotTimeValid), ProviderResult::Expired);
    EXPECT_EQ(verify(ChainPolicy::Content, NotTimeValid | PartialChain), ProviderResult::Untrusted);
    EXPECT_EQ(verify(ChainPolicy::Content, ExplicitDistrust | UntrustedRoot), ProviderResult::Revoked);
    EXPECT_EQ(verify(ChainPolicy::Content, Revoked | NotSignatureValid), ProviderResult::CertificateInvalid);
    // No flag is preset here; the policy itself finds that a leaf limited to code signing cannot
    // serve for timestamps.
    EXPECT_EQ(verify(ChainPolicy::Timestamp), ProviderResult::CertificateInvalid);
    EXPECT_EQ(verify(ChainPolicy::SystemRoot), ProviderResult::Untrusted);
    EXPECT_EQ(verify(ChainPolicy::Cve_2020_0601), vyr::sOK);
    // An unknown policy is reported as unsupported, not as a verdict on the chain, and a missing
    // chain is an argument error.
    EXPECT_EQ(verify(ChainPolicy{4}), vyr::errNotSupported);
    EXPECT_EQ(provider_->VerifyChainPolicy(ChainPolicy::Cve_2020_0601, nullptr, now_), vyr::errInvalidArgument);
}

} // namespace
} // namespace crypto::crypto_provider
