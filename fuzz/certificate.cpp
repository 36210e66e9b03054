// Parses the input as a certificate, then its names, and each extension as every kind of extension.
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
    parser.GetCertificateIdFields(input, serialNumber, issuer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
try
{
    ParseCertificate({data, size});
    return 0;
}
catch (const vyr::datetime::TimeSystemError&)
{
    return 0;
}
catch (const std::bad_cast&)
{
    return 0;
}
