// Parses the input as a certificate, then its names, and each extension as every kind of extension. The DER toolkit
// reads the same bytes, as it does for the certificate stores.
#include <crypto/asn1/der/certificate.h>
#include <crypto/asn1/der/rdn_sequence_to_string.h>
#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/exception.h>

#include <typeinfo>

using namespace crypto::crypto_provider;

namespace {

template <class Record>
void Parse(vyr::result_t (PkcsProcessor::*parse)(vyr::ByteRange, Record&) const, vyr::ByteRange input)
{
    Record record{};
    (PkcsProcessor(nullptr).*parse)(input, record);
}

void ParseExtension(vyr::ByteRange value)
try
{
    Parse(&PkcsProcessor::ParseBasicConstraints, value);
    Parse(&PkcsProcessor::ParseCertificatePolicies, value);
    Parse(&PkcsProcessor::ParsePolicyMappings, value);
    Parse(&PkcsProcessor::ParsePolicyConstraints, value);
    Parse(&PkcsProcessor::ParseExtendedKeyUsage, value);
    Parse(&PkcsProcessor::ParseInhibitAnyPolicy, value);
    Parse(&PkcsProcessor::ParseSubjectAltNames, value);
    Parse(&PkcsProcessor::ParseNameConstraints, value);
    Parse(&PkcsProcessor::ParseAuthorityInformationAccess, value);
    Parse(&PkcsProcessor::ParseKeyUsage, value);
}
catch (const vyr::CheckFailedException&)
{
    // A key usage with wrong unused bits.
}

void ReadWithToolkit(vyr::ByteRange input)
{
    namespace der = crypto::asn1::der;
    crypto::SubjectCertificateParts subject;
    crypto::CertificateParts authority;
    der::GetSubjectKeyIdentifier(input, subject);
    der::GetAuthorityKeyIdentifier(input, authority);

    vyr::vector_t<vyr::ByteRange> names{subject.subject, authority.issuer};
    der::GetDirectoryNames(authority.authorityCertIssuer, names);
    for (const vyr::ByteRange name : names)
    {
        vyr::string_t text;
        der::RdnSequenceToString(name, text);
        der::GetDisplayName(name, text);
    }
}

void ParseCertificate(vyr::ByteRange input)
{
    const PkcsProcessor parser(nullptr);
    CertificateFields fields;
    parser.ParseCertificate(input, fields);
    for (const CertificateExtension& extension : fields.extensions)
        ParseExtension(extension.value);
    Parse(&PkcsProcessor::ParseX501Name, fields.subject.encoded);

    vyr::u16string_t serialNumber;
    vyr::u16string_t issuer;
    try
    {
        parser.GetCertificateIdFields(input, serialNumber, issuer);
    }
    catch (const std::bad_cast&)
    {
        // An issuer whose text is not UTF-8: the callers' interfaces turn it into a result code.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadWithToolkit({data, size});
    ParseCertificate({data, size});
    return 0;
}
