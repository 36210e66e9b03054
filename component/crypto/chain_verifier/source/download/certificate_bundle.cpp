#include "download/certificate_bundle.h"

#include "download/pem_reader.h"

#include <cryptolib_binding/cryptolib.h>

#include <openssl/err.h>

namespace crypto::chain_verifier {
namespace {

using Encodings = vyr::vector_t<vyr::Bytes>;

void FreePkcs7(PKCS7* message)
{
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(message), PKCS7_it());
}

bool StartsWithDerCertificate(vyr::ByteRange body)
{
    const unsigned char* cursor = body.data();
    return cryptolib::Owned<X509, X509_free>(d2i_X509(nullptr, &cursor, static_cast<long>(body.size()))) != nullptr;
}

Encodings ReadPemCertificates(vyr::ByteRange body)
{
    Encodings encodings;
    for (PemReader reader(vyr::AsText(body), {"CERTIFICATE"}); reader.Next();)
        encodings.push_back(reader.Data());
    return encodings;
}

Encodings ReadPkcs7Certificates(vyr::ByteRange body)
{
    const unsigned char* cursor = body.data();
    const cryptolib::Owned<PKCS7, FreePkcs7> message(
        reinterpret_cast<PKCS7*>(ASN1_item_d2i(nullptr, &cursor, static_cast<long>(body.size()), PKCS7_it())));

    // The content of a ContentInfo is optional, whatever its type announces.
    Encodings encodings;
    if (!message || !PKCS7_type_is_signed(message.get()) || !message->d.sign)
        return encodings;

    const STACK_OF(X509)* const certificates = message->d.sign->cert;
    for (int i = 0; i < sk_X509_num(certificates); ++i)
    {
        const X509* const certificate = sk_X509_value(certificates, i);
        const int size = i2d_X509(certificate, nullptr);
        if (size <= 0)
            continue;
        vyr::Bytes encoding(static_cast<std::size_t>(size));
        if (unsigned char* output = encoding.data(); i2d_X509(certificate, &output) == size)
            encodings.push_back(std::move(encoding));
    }
    return encodings;
}

} // namespace

vyr::vector_t<vyr::Bytes> SplitCertificateBundle(vyr::Bytes body)
{
    Encodings encodings;
    if (body.empty())
        return encodings;

    if (StartsWithDerCertificate(body))
        encodings.push_back(std::move(body));
    else if (encodings = ReadPemCertificates(body); encodings.empty())
        encodings = ReadPkcs7Certificates(body);

    // The forms that did not fit have left errors behind, on a thread that is the host's.
    ERR_clear_error();
    return encodings;
}

} // namespace crypto::chain_verifier
