#include <internal/crypto_provider/x501_name.h>

#include <crypto/asn1/der/oids.h>

namespace crypto::crypto_provider {

vyr::vector_t<vyr::string_t> GetCommonNames(const X501Name& name)
{
    vyr::vector_t<vyr::string_t> commonNames;
    for (const RelativeDistinguishedName& rdn : name)
    {
        for (const AttributeTypeAndValue& attribute : rdn)
        {
            if (vyr::ByteRange(attribute.type) == asn1::der::directory_names::CommonName())
                commonNames.push_back(attribute.value);
        }
    }
    return commonNames;
}

std::string_view BytesToStringView(vyr::ByteRange bytes) noexcept
{
    return vyr::AsText(bytes);
}

} // namespace crypto::crypto_provider
