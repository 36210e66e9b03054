/*
 * Names a certificate by its thumbprint or, failing that, by its public key, and packs that name
 * with an answer into the record that a check keeps.
 */
#include "certificate_status_records.h"

#include "blob_stream.h"

namespace crypto::signature_checking {

CertificateIdKind GetCertificateIdKind(const CertificateCheckInfo& query) noexcept
{
    return query.certificateThumbprint.empty() ? CertificateIdKind::PublicKey : CertificateIdKind::Thumbprint;
}

vyr::ByteRange GetCertificateKey(const CertificateCheckInfo& query) noexcept
{
    return query.certificateThumbprint.empty() ? query.certificatePublicKey : query.certificateThumbprint;
}

vyr::Bytes SerializeCertificateId(const CertificateCheckInfo& query)
{
    BlobWriter writer;
    // The kind goes first because it tells whether the next word is a hash type or a key type. A
    // 20-byte thumbprint gives 4 + 4 + 4 + 20 = 32 bytes, the third word being its length.
    if (const CertificateIdKind kind = GetCertificateIdKind(query); kind == CertificateIdKind::Thumbprint)
        writer(kind, query.thumbprintHashType, query.certificateThumbprint);
    else
        writer(kind, query.publicKeyType, query.certificatePublicKey);
    return writer.Take();
}

CertificateId DeserializeCertificateId(vyr::ByteRange serialized)
{
    CertificateId id;
    BlobReader reader(serialized);
    reader(id.kind, id.type, id.value);
    return id;
}

ExtendedCertificateStatusResult MakeStatusRecord(const CertificateCheckInfo& query, CertificateStatusSource source,
                                                 const CertificateStatusResult& answer)
{
    // A NotFound record drops the query's signing time. The chain and certificate types stay
    // Content and End until the caller sets them.
    return {
        .status = answer,
        .serializedCertificateId = SerializeCertificateId(query),
        .certificateSigningTime = source == CertificateStatusSource::NotFound ? TimeValue() : query.signingTime,
        .certificateStatusSource = source,
    };
}

} // namespace crypto::signature_checking
