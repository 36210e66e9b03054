/*
 * Turns each signed message of the suite into a PkitsCase. ReadPkitsCases walks the folder and
 * takes the case's name from the file name; Classify derives the expected answers from that name
 * alone, and ReadMessage takes the certificates and CRLs from the message. The signatures of the
 * messages are not checked here, since they serve only as containers.
 */
#include <support/pkits.h>

#include "openssl_objects.h"

#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <algorithm>
#include <initializer_list>

namespace test {
namespace {

using Names = std::initializer_list<std::string_view>;

bool IsOneOf(std::string_view name, Names names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool ContainsAny(std::string_view name, Names words)
{
    return std::any_of(words.begin(), words.end(), [&](auto word) { return name.find(word) != name.npos; });
}

// "MissingCRLTest1" becomes invalid by its full name and, as it contains "CRL", needs revocation.
void Classify(PkitsCase& test)
{
    const std::string& name = test.name;
    // These names do not start with "Invalid", so the prefix test alone would count them as valid.
    const bool failsByPolicy = name.starts_with("DifferentPolicies") && name != "DifferentPoliciesTest3";
    test.valid = !name.starts_with("Invalid") && !failsByPolicy && name != "MissingCRLTest1";

    // The issuer of the excepted case is no CA, which shows without any CRL.
    test.needsRevocation = !test.valid && name != "InvalidBasicSelfIssuedCRLSigningKeyTest8" &&
                           ContainsAny(name, {"CRL", "cRL", "Revoked", "SerialNumber", "distributionPoint",
                                              "onlyContains", "onlySomeReasons", "OldWithNew", "NewWithOld"});
    // Whole names are compared, and `valid` stays true for these cases.
    test.rejectedByDesign = IsOneOf(name, {"ValidDSASignaturesTest4", "ValidDSAParameterInheritanceTest5",
                                           "ValidURInameConstraintsTest34", "ValidURInameConstraintsTest36"});
}

void ReadMessage(const std::string& path, PkitsCase& test)
{
    const auto file = Own(BIO_new_file(path.c_str(), "r"), BIO_free_all, "open " + path);
    const auto message = Own(SMIME_read_PKCS7(file.get(), nullptr), PKCS7_free, "read " + path);
    const PKCS7_SIGNED& content = *message->d.sign;

    const PKCS7_ISSUER_AND_SERIAL& signer = *sk_PKCS7_SIGNER_INFO_value(content.signer_info, 0)->issuer_and_serial;
    // Points into the message's own list and is not owned. The loop below can therefore tell the
    // leaf from the others by its address.
    const X509* leaf = X509_find_by_issuer_and_serial(content.cert, signer.issuer, signer.serial);
    Require(leaf != nullptr, "find the signer of " + path);
    test.leaf = Encode(leaf, i2d_X509);

    for (int i = 0; i < sk_X509_num(content.cert); ++i)
    {
        if (const X509* certificate = sk_X509_value(content.cert, i); certificate != leaf)
            test.otherCertificates.push_back(Encode(certificate, i2d_X509));
    }
    // A message without CRLs has a null list, for which OpenSSL counts -1, so the loop does not
    // run.
    for (int i = 0; i < sk_X509_CRL_num(content.crl); ++i)
        test.crls.push_back(Encode(sk_X509_CRL_value(content.crl, i), i2d_X509_CRL));
}

} // namespace

std::vector<PkitsCase> ReadPkitsCases()
{
    // The slash ties the match to the start of the file name: "/SignedMissingCRLTest1.eml" gives
    // "MissingCRLTest1".
    constexpr std::string_view kPrefix = "/Signed";

    std::vector<PkitsCase> cases;
    for (const std::string& path : ListFolder(VectorPath("x509/PKITS_data/smime")))
    {
        // The reference holds only until the next emplace_back, which may move the cases.
        PkitsCase& test = cases.emplace_back();
        const size_t start = path.rfind(kPrefix) + kPrefix.size();
        test.name = path.substr(start, path.rfind('.') - start);
        Classify(test);
        ReadMessage(path, test);
    }
    return cases;
}

Bytes ReadPkitsTrustAnchor()
{
    return ReadFile(VectorPath("x509/PKITS_data/certs/TrustAnchorRootCertificate.crt"));
}

} // namespace test
