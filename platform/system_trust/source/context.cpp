/*
 * Makes, shares and frees the contexts through which callers hold certificates, and offers
 * hashing, name comparison and signature checks beside them. NewContext puts a public face on a
 * decoded certificate, and ContextOf casts back from that face, so it takes only pointers that
 * NewContext made. A context starts with one reference, and the free that drops the last one
 * deletes it.
 */
#include "context.h"

#include "certificate_cache.h"

#include <algorithm>

namespace system_trust {

namespace {

const EVP_MD* FindDigest(uint32_t algorithm)
{
    switch (algorithm)
    {
    case kAlgorithmMd5:
        return EVP_md5();
    case kAlgorithmSha1:
        return EVP_sha1();
    case kAlgorithmSha256:
        return EVP_sha256();
    default:
        throw Failure(kErrorBadAlgorithm);
    }
}

} // namespace

const CertContext* NewContext(StoredCertificate stored, Cursor cursor)
{
    // The face points into the certificate, so it is built before the stored pointer is moved
    // away; that pointer, now in the Context, keeps the certificate alive.
    const CertContext face{kX509Encoding, ToBlob(stored.certificate->Der()), &stored.certificate->Info()};
    return new Context{face, std::move(stored), std::move(cursor)};
}

const Context& ContextOf(const CertContext* context)
{
    Require(context != nullptr);
    return *static_cast<const Context*>(context);
}

const CertificatePtr& CertificateOf(const CertContext* context)
{
    return ContextOf(context).stored.certificate;
}

const CertContext* CertCreateCertificateContext(uint32_t encodingType, const uint8_t* encoded, size_t size)
{
    return Call([&] {
        Require((encodingType & kX509Encoding) && encoded);
        return NewContext({DecodeCertificate({encoded, size}), {}});
    });
}

const CertContext* CertDuplicateCertificateContext(const CertContext* context)
{
    if (!context)
        return Fail<const CertContext*>(kErrorInvalidArgument);
    // The same pointer is handed out again, so each duplicate needs a free of its own.
    ++ContextOf(context).references;
    return context;
}

bool CertFreeCertificateContext(const CertContext* context)
{
    const auto* const owner = static_cast<const Context*>(context);
    // With two references the first free leaves one and the second deletes. Null is accepted and
    // does nothing.
    if (owner && --owner->references == 0)
        delete owner;
    return true;
}

bool CertCompareCertificateName(uint32_t, const Blob* first, const Blob* second)
{
    return first && second && SameBytes(View(*first), View(*second));
}

bool CryptHashCertificate(uintptr_t, uint32_t algorithm, uint32_t, const uint8_t* encoded, size_t size, uint8_t* hash,
                          uint32_t* hashSize)
{
    return Call([&] {
        Require(encoded != nullptr);
        const Bytes digest = Digest(FindDigest(algorithm), {encoded, size});
        if (ReserveOutput(hash, hashSize, digest.size()))
            std::copy(digest.begin(), digest.end(), hash);
        return true;
    });
}

bool CryptVerifyCertificateSignatureEx(uintptr_t, uint32_t, uint32_t subjectType, const void* subject,
                                       uint32_t issuerType, const void* issuer, uint32_t, void*)
{
    return Call([&] {
        // Only a certificate checked against an issuer's certificate is supported, which makes the
        // casts below valid.
        Require(subjectType == kSignatureOfCertificate && issuerType == kSignatureOfCertificate);
        const Certificate& signer = *CertificateOf(static_cast<const CertContext*>(issuer));
        Require(CertificateOf(static_cast<const CertContext*>(subject))->IsSignedBy(signer), kErrorBadSignature);
        return true;
    });
}

} // namespace system_trust
