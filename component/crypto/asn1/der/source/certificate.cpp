#include <crypto/asn1/der/asnd/extensions.h>
#include <crypto/asn1/der/certificate.h>
#include <crypto/asn1/der/elements.h>
#include <crypto/asn1/der/oids.h>

#include "asnd/results.h"

namespace crypto::asn1::der {
namespace {
constexpr Asn1Tag kDirectoryNameTag = ContextTag(4);

/// Walks a certificate and keeps the value of the last extension of one type.
class ExtensionFinder : public TbsCertificateVisitorBase
{
public:
    explicit ExtensionFinder(vyr::ByteRange oid) : oid_(oid) {}

    bool Walk(vyr::ByteRange certificate)
    {
        vyr::ByteRange tbs;
        AlgorithmIdentifierView algorithm;
        vyr::ByteRange signature;
        return SplitCertificate(certificate, tbs, algorithm.algorithm, algorithm.parameters, signature) &&
               ParseTbsCertificate(tbs, *this);
    }

    const std::optional<vyr::ByteRange>& Value() const { return value_; }

    bool OnExtension(vyr::ByteRange oid, bool, vyr::ByteRange value) override
    {
        if (oid == oid_)
            value_ = value;
        return true;
    }

private:
    vyr::ByteRange oid_;
    std::optional<vyr::ByteRange> value_;
};

class SubjectKeyIdentifierVisitor final : public ExtensionFinder
{
public:
    explicit SubjectKeyIdentifierVisitor(SubjectCertificateParts& parts)
        : ExtensionFinder(certificate_extensions::SubjectKeyIdentifier()), parts_(parts)
    {}

    bool OnSerialNumber(vyr::ByteRange contents) override
    {
        parts_.serialNumber = contents;
        return true;
    }

    bool OnSubject(vyr::ByteRange name) override
    {
        parts_.subject = name;
        return true;
    }

    bool OnSubjectPublicKeyInfo(vyr::ByteRange key, vyr::ByteRange, vyr::ByteRange, std::uint8_t) override
    {
        parts_.subjectPublicKey = key;
        return true;
    }

private:
    SubjectCertificateParts& parts_;
};

class AuthorityKeyIdentifierVisitor final : public ExtensionFinder
{
public:
    explicit AuthorityKeyIdentifierVisitor(CertificateParts& parts)
        : ExtensionFinder(certificate_extensions::AuthorityKeyIdentifier()), parts_(parts)
    {}

    bool OnIssuer(vyr::ByteRange name) override
    {
        parts_.issuer = name;
        return true;
    }

private:
    CertificateParts& parts_;
};

class DirectoryNameCollector final : public ElementHandler
{
public:
    explicit DirectoryNameCollector(vyr::vector_t<vyr::ByteRange>& names) : names_(names) {}

    bool OnElement(Asn1Tag tag, vyr::ByteRange contents) override
    {
        if (tag == kDirectoryNameTag)
            names_.push_back(contents);
        return true;
    }

private:
    vyr::vector_t<vyr::ByteRange>& names_;
};
} // namespace

bool SplitCertificate(vyr::ByteRange certificate, vyr::ByteRange& tbs, vyr::ByteRange& algorithm,
                      vyr::ByteRange& parameters, vyr::ByteRange& signature, std::uint8_t* unusedBits)
{
    AsndAlgorithmIdentifier identifier;
    if (!IsOk(AsndParseSignedStructure(certificate, tbs, identifier, signature, unusedBits)))
        return false;
    algorithm = identifier.algorithm;
    parameters = identifier.parameters;
    return true;
}

bool ParseTbsCertificate(vyr::ByteRange tbs, TbsCertificateVisitorBase& visitor)
{
    return IsOk(AsndParseTbsCertificate(tbs, visitor));
}

bool GetSubjectKeyIdentifier(vyr::ByteRange certificate, SubjectCertificateParts& parts)
{
    SubjectKeyIdentifierVisitor visitor(parts);
    if (!visitor.Walk(certificate))
        return false;
    if (!visitor.Value())
        return true;

    AsndSubjectKeyIdentifier extension;
    if (!IsOk(AsndParseSubjectKeyIdentifier(false, *visitor.Value(), extension)))
        return false;
    parts.keyIdentifier = extension.keyIdentifier;
    return true;
}

bool GetAuthorityKeyIdentifier(vyr::ByteRange certificate, CertificateParts& parts)
{
    AuthorityKeyIdentifierVisitor visitor(parts);
    if (!visitor.Walk(certificate))
        return false;
    if (!visitor.Value())
        return true;

    AsndAuthorityKeyIdentifier extension;
    if (!IsOk(AsndParseAuthorityKeyIdentifier(false, *visitor.Value(), extension)))
        return false;
    parts.keyIdentifier = extension.keyIdentifier;
    parts.authorityCertIssuer = extension.authorityCertIssuer;
    parts.authorityCertSerialNumber = extension.authorityCertSerialNumber;
    return true;
}

bool GetDirectoryNames(vyr::ByteRange generalNames, vyr::vector_t<vyr::ByteRange>& names)
{
    DirectoryNameCollector collector(names);
    return ForEachElement(generalNames, collector);
}
} // namespace crypto::asn1::der
