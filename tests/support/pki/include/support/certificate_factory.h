// Certificates made by OpenSSL while a test runs, so that a case and its expectation stand side by side.
#pragma once

#include <support/files.h>

#include <memory>

struct evp_pkey_st;

namespace test {

using Key = std::shared_ptr<evp_pkey_st>;

Key MakeEcKey();
Key MakeRsaKey();

inline const std::string kCa = "basicConstraints=critical,CA:TRUE";

struct CertificateRequest
{
    /// Such as "/O=Example/CN=Leaf"; "" is the empty name.
    std::string subject;
    /// Lines of an OpenSSL extension section: "keyUsage=critical,digitalSignature", "1.2.3=DER:0500".
    std::vector<std::string> extensions = {};
    /// A new elliptic-curve key when empty.
    Key key = {};
    std::string digest = "SHA256";
    /// Signs with RSASSA-PSS; the issuer's key must be an RSA key.
    bool pss = false;
    long serialNumber = 1;
    std::string notBefore = "20100101000000Z";
    std::string notAfter = "20400101000000Z";
};

struct Certificate
{
    Bytes der;
    Key key;
};

Certificate IssueSelfSigned(const CertificateRequest& request);
/// Takes the issuer's name from `issuer.der` and signs with `issuer.key`, which need not belong together.
Certificate Issue(const CertificateRequest& request, const Certificate& issuer);

/// The DER bodies of all certificates in a PEM file.
std::vector<Bytes> ReadPemCertificates(const std::string& path);
/// The DER of the first CRL in a PEM file, decoded from base64 only.
Bytes ReadPemCrl(const std::string& path);

} // namespace test
