// The trace lines of this file carry no component name.
#undef VYR_TRACE_LABEL

#include "utils.h"

#include <crypto/asn1/der/certificate.h>
#include <crypto/asn1/der/certificate_builder.h>
#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <crypto/asn1/der/structure_readers.h>
#include <vyr/datetime.h>
#include <vyr/trace.h>

#include <map>
#include <set>

namespace crypto::qel::tls_cross_sign {
namespace {

using namespace asn1::der;

constexpr std::uint8_t kCanonicalSerialNumber[] = {1};

struct ExtensionRef
{
    vyr::ByteRange value;
    bool critical = false;
};

std::uint64_t StartOfDay(std::uint64_t time)
{
    return time - time % vyr::datetime::kTicksPerDay;
}

/// Copies the fields into the builder in their canonical form, and sets the extensions aside.
class CrossSignTbsFiller final : public CertificateBuilderVisitor
{
public:
    using CertificateBuilderVisitor::CertificateBuilderVisitor;

    bool OnSerialNumber(vyr::ByteRange) override
    {
        return CertificateBuilderVisitor::OnSerialNumber(kCanonicalSerialNumber);
    }

    bool OnValidity(std::uint64_t notBefore, std::uint64_t notAfter) override
    {
        return CertificateBuilderVisitor::OnValidity(StartOfDay(notBefore), StartOfDay(notAfter));
    }

    bool OnExtension(vyr::ByteRange oid, bool critical, vyr::ByteRange value) override
    {
        if (!extensions_.emplace(oid, ExtensionRef{value, critical}).second)
            unique_ = false;
        return true;
    }

    bool AreExtensionsUnique() const { return unique_; }

    const ExtensionRef* FindExtension(vyr::ByteRange oid) const
    {
        const auto found = extensions_.find(oid);
        return found != extensions_.end() ? &found->second : nullptr;
    }

private:
    std::map<vyr::ByteRange, ExtensionRef> extensions_;
    bool unique_ = true;
};

struct RequiredExtensionsCollector final : KeyPurposeHandler
{
    bool OnKeyPurpose(vyr::ByteRange oid) override
    {
        oids.insert(oid);
        return true;
    }

    std::set<vyr::ByteRange> oids = {
        certificate_extensions::SubjectKeyIdentifier(),   certificate_extensions::KeyUsage(),
        certificate_extensions::BasicConstraints(),       certificate_extensions::CrlDistributionPoints(),
        certificate_extensions::AuthorityKeyIdentifier(),
    };
};

} // namespace

vyr::result_t PrepareTbsCertificateForSigning(vyr::ITracer* tracer, vyr::ByteRange tbsCertificate, vyr::Bytes& output)
{
    CertificateBuilder builder;
    CrossSignTbsFiller filler(builder);
    if (!ParseTbsCertificate(tbsCertificate, filler))
        VYR_RETURN_RESULT(tracer, vyr::errInvalidArgument, "Cannot parse input tbsCertificate");
    if (!filler.AreExtensionsUnique())
        VYR_RETURN_RESULT(tracer, vyr::errNotMatched, "Extensions in input tbsCertificate are not unique");

    RequiredExtensionsCollector required;
    if (const ExtensionRef* list = filler.FindExtension(QelCertificateExtensionRequiredExtensions()))
    {
        // The list has the syntax of an extended key usage.
        if (!ParseExtendedKeyUsage(list->value, required))
            VYR_RETURN_RESULT(tracer, vyr::errInvalidArgument, "Cannot parse custom extension");
        required.oids.insert(QelCertificateExtensionRequiredExtensions());
    }

    for (const vyr::ByteRange oid : required.oids)
    {
        const ExtensionRef* extension = filler.FindExtension(oid);
        if (!extension)
            VYR_RETURN_RESULT(tracer, vyr::errNotFound,
                              "Required extension " << OidToString(oid) << " not present in input tbsCertificate");
        builder.AddExtension(oid, extension->value, extension->critical);
    }

    if (!builder.Build(output))
        VYR_RETURN_RESULT(tracer, vyr::errOutOfMemory, "Cannot build output tbsCertificate");
    return vyr::sOK;
}

} // namespace crypto::qel::tls_cross_sign
