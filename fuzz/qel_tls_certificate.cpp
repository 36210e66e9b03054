// Derives the canonical form of a TLS certificate, which must then be its own canonical form.
#include "tls_cross_sign/utils.h"

#include <crypto/asn1/der/certificate.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using crypto::qel::tls_cross_sign::PrepareTbsCertificateForSigning;

    vyr::ByteRange tbs;
    vyr::ByteRange unused;
    vyr::Bytes canonical;
    if (!crypto::asn1::der::SplitCertificate({data, size}, tbs, unused, unused, unused) ||
        vyr::FAILED(PrepareTbsCertificateForSigning(nullptr, tbs, canonical)))
        return 0;

    vyr::Bytes again;
    if (vyr::FAILED(PrepareTbsCertificateForSigning(nullptr, canonical, again)) || again != canonical)
        std::abort();
    return 0;
}
