/*
 * Computes the keys that link a certificate to its issuer, one set from the certificate's own
 * fields and one from what a child says about its authority. A lookup succeeds when the two sets
 * share a key, so both sides must build the bytes in the same way and go through the same helpers.
 * An empty field gives no key.
 */
#include "common/issuer_keys.h"

#include <crypto/asn1/der/certificate.h>
#include <vyr/hash.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider::common {
namespace {

void AddKey(IssuerKeys& keys, IssuerKey::Kind kind, vyr::ByteRange bytes)
{
    if (!bytes.empty())
        keys.insert({kind, vyr::ToBytes(bytes)});
}

void AddNameAndSerialKey(IssuerKeys& keys, vyr::ByteRange name, vyr::ByteRange serialNumber)
{
    if (name.empty() || serialNumber.empty())
        return;
    // The parts are joined without a separator, name first; a change of order on one side would
    // break the match.
    vyr::Bytes bytes(name);
    bytes.append(serialNumber);
    keys.insert({IssuerKey::Kind::NameAndSerial, std::move(bytes)});
}

} // namespace

bool IssuerKey::operator<(const IssuerKey& other) const
{
    // Kind comes first, so equal bytes of different kinds remain different keys.
    return kind != other.kind ? kind < other.kind : vyr::BytesLess()(bytes, other.bytes);
}

IssuerKeys GetSubjectKeys(const SubjectCertificateParts& parts)
{
    IssuerKeys keys;
    AddKey(keys, IssuerKey::Kind::KeyIdentifier, parts.keyIdentifier);
    AddNameAndSerialKey(keys, parts.subject, parts.serialNumber);
    AddKey(keys, IssuerKey::Kind::Name, parts.subject);
    return keys;
}

IssuerKeys GetAuthorityKeys(vyr::ITracer* tracer, const CertificateParts& child)
{
    IssuerKeys keys;
    AddKey(keys, IssuerKey::Kind::KeyIdentifier, child.keyIdentifier);
    if (child.authorityCertIssuer.empty() || child.authorityCertSerialNumber.empty())
        return keys;

    vyr::vector_t<vyr::ByteRange> names;
    if (!asn1::der::GetDirectoryNames(child.authorityCertIssuer, names))
    {
        VYR_TRACE_WARNING(tracer, "Failed to extract directoryName items from authorityCertIssuer");
        // The key identifier, if there was one, is still good for a search.
        return keys;
    }
    for (const vyr::ByteRange name : names)
        AddNameAndSerialKey(keys, name, child.authorityCertSerialNumber);
    return keys;
}

} // namespace crypto::crypto_provider::common
