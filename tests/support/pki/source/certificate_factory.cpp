/*
 * Makes and signs X.509 certificates in memory, and reads certificates and CRLs out of PEM files
 * as DER. Both ways of issuing end in Make, which sets the name, the other fields, the extensions
 * and the signature in that order, because later steps read what earlier ones set. The key is
 * returned beside the DER, so a certificate made here can issue the next one. A step of the making
 * that fails throws through Require or Own.
 */
#include <support/certificate_factory.h>

#include "openssl_objects.h"

#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <sstream>

namespace test {
namespace {

// Has to be a size_t: EVP_PKEY_Q_keygen takes the RSA size as a variadic argument and reads it
// back with that type.
constexpr size_t kRsaBits = 2048;

// The shared pointer takes over the deleter of Own's unique pointer, so EVP_PKEY_free runs when
// the last copy of the key goes.
Key Share(EVP_PKEY* key)
{
    return Own(key, EVP_PKEY_free, "make a key");
}

// Only the first sign divides the text, so a value may hold more of them. "1.2.3=DER:0500" becomes
// "1.2.3" and "DER:0500".
std::pair<std::string, std::string> SplitAssignment(const std::string& text)
{
    const size_t sign = text.find('=');
    return {text.substr(0, sign), text.substr(sign + 1)};
}

// "/O=Example/CN=Leaf" splits into "", "O=Example" and "CN=Leaf". The empty piece before the first
// slash is skipped, and "" adds no entry at all, which leaves the empty name. A value cannot
// contain a slash.
void FillName(X509_NAME* name, const std::string& text)
{
    std::istringstream stream(text);
    for (std::string attribute; std::getline(stream, attribute, '/');)
    {
        if (attribute.empty())
            continue;
        const auto [type, value] = SplitAssignment(attribute);
        const auto* bytes = reinterpret_cast<const unsigned char*>(value.c_str());
        // The first -1 lets OpenSSL measure the string; the second, with the 0, appends the
        // attribute as a component of its own, so the name keeps the order of the text.
        Require(X509_NAME_add_entry_by_txt(name, type.c_str(), MBSTRING_UTF8, bytes, -1, -1, 0), "add " + attribute);
    }
}

// Needs the certificate's public key and names to be set already, because key identifiers are
// worked out from the two certificates in the context. Lines are added in their order and a
// repeated one is added again, so a test can build a certificate with duplicate extensions.
void AddExtensions(X509* certificate, X509* issuer, const std::vector<std::string>& lines)
{
    // Certificate policies are parsed only when there is a configuration, even an empty one.
    const auto configuration = Own(NCONF_new(nullptr), NCONF_free, "make a configuration");
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509V3_set_nconf(&context, configuration.get());
    for (const std::string& line : lines)
    {
        const auto [name, value] = SplitAssignment(line);
        const auto extension = Own(X509V3_EXT_nconf(configuration.get(), &context, name.c_str(), value.c_str()),
                                   X509_EXTENSION_free, "encode " + line);
        // OpenSSL adds a copy, so the extension made here is still freed by its owner.
        Require(X509_add_ext(certificate, extension.get(), -1), "add " + line);
    }
}

void Sign(X509* certificate, EVP_PKEY* key, const CertificateRequest& request)
{
    const auto context = Own(EVP_MD_CTX_new(), EVP_MD_CTX_free, "make a context");
    // Belongs to the digest context and goes with it, so it gets no owner of its own.
    EVP_PKEY_CTX* keyContext = nullptr;
    const EVP_MD* digest = EVP_get_digestbyname(request.digest.c_str());
    Require(EVP_DigestSignInit(context.get(), &keyContext, digest, nullptr, key) > 0, "start signing");
    // The padding must be chosen between the start and the signing: X509_sign_ctx also writes the
    // algorithm identifier and its PSS parameters from this context.
    if (request.pss)
        Require(EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) > 0, "choose PSS");
    Require(X509_sign_ctx(certificate, context.get()) > 0, "sign");
}

// A null `issuer` makes the certificate its own issuer, and a null `issuerKey` signs with the
// certificate's own key; IssueSelfSigned passes both as null.
Certificate Make(const CertificateRequest& request, X509* issuer, EVP_PKEY* issuerKey)
{
    const Key key = request.key ? request.key : MakeEcKey();
    const auto owner = Own(X509_new(), X509_free, "make a certificate");
    X509* certificate = owner.get();
    if (!issuer)
        issuer = certificate;

    // Comes before the issuer's name is set, which for a self-signed certificate is copied from
    // this very subject.
    FillName(X509_get_subject_name(certificate), request.subject);
    // The time setter stores years that fit UTCTime in that form, as RFC 5280 wants:
    // "20400101000000Z" is encoded as "400101000000Z".
    Require(X509_set_version(certificate, X509_VERSION_3) &&
                ASN1_INTEGER_set(X509_get_serialNumber(certificate), request.serialNumber) &&
                X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) &&
                ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate), request.notBefore.c_str()) &&
                ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate), request.notAfter.c_str()) &&
                X509_set_pubkey(certificate, key.get()),
            "fill a certificate");
    AddExtensions(certificate, issuer, request.extensions);
    // Signing comes last because the signature covers all the fields and extensions.
    Sign(certificate, issuerKey ? issuerKey : key.get(), request);
    return {Encode(certificate, i2d_X509), key};
}

} // namespace

Key MakeEcKey()
{
    return Share(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

Key MakeRsaKey()
{
    return Share(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", kRsaBits));
}

Certificate IssueSelfSigned(const CertificateRequest& request)
{
    return Make(request, nullptr, nullptr);
}

Certificate Issue(const CertificateRequest& request, const Certificate& issuer)
{
    // The decoder moves the pointer it is given, so it gets a copy.
    const unsigned char* cursor = issuer.der.data();
    const auto parsed = Own(d2i_X509(nullptr, &cursor, std::ssize(issuer.der)), X509_free, "read the issuer");
    return Make(request, parsed.get(), issuer.key.get());
}

std::vector<Bytes> ReadPemCertificates(const std::string& path)
{
    const auto file = Own(BIO_new_file(path.c_str(), "r"), BIO_free_all, "open " + path);
    std::vector<Bytes> bodies;
    // The end of the file also shows as a null result, so a file without certificates gives an
    // empty list.
    while (X509* next = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr))
        bodies.push_back(Encode(Own(next, X509_free, "read " + path).get(), i2d_X509));
    // The read that ended the loop leaves its error in OpenSSL's queue, where a later Require
    // would report it as the reason for another failure.
    ERR_clear_error();
    return bodies;
}

Bytes ReadPemCrl(const std::string& path)
{
    // The block as it stands, which OpenSSL need not be able to decode.
    const auto file = Own(BIO_new_file(path.c_str(), "r"), BIO_free_all, "open " + path);
    // PEM_bytes_read_bio allocates this buffer, which is copied and then released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    long size = 0;
    if (PEM_bytes_read_bio(&der, &size, nullptr, PEM_STRING_X509_CRL, file.get(), nullptr, nullptr) != 1)
        throw std::runtime_error("OpenSSL cannot read " + path);
    const Bytes bytes(der, der + size);
    OPENSSL_free(der);
    return bytes;
}

} // namespace test
