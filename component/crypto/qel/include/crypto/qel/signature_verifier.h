// The interfaces of a qel signature verifier; one object answers them all.
//
// A verification gives sOK for what is trusted and errObjectUntrusted for what is not, both with a result whose flags
// say why. Any other code means that the check could not be made, and comes without a result. `result` may be null.
// `purpose` is the contents of the OID that the signer must be allowed, or empty for any. A range of 4 GiB or more
// gives errInvalidArgument.
//
// Loading a catalogue and setting extra certificates must not overlap any other call on the same verifier.
#pragma once

#include <crypto/qel/file_format.h>
#include <crypto/qel/hash_algorithm.h>
#include <crypto/qel/verification_flags.h>
#include <vyr/io.h>
#include <vyr/range.h>
#include <vyr/vector.h>

namespace crypto::qel {

/// Each is an X.509 certificate in DER.
using CertificateSet = vyr::vector_t<vyr::ByteRange>;

struct IQelVerificationResult : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x603D4D76;

    virtual vyr::result_t GetVerificationResultFlags(QelVerificationFlags& flags) = 0;
    /// How many bytes, from the start of the object, the signature covers.
    virtual vyr::result_t GetCheckedContentSize(std::uint64_t& size) = 0;
    /// 0 when the object has no signature block, or is trusted through a catalogue.
    virtual vyr::result_t GetEmbeddedSignatureContainerSize(std::uint64_t& size) = 0;
    virtual vyr::result_t GetFileFormat(QelFileFormat& fileFormat) = 0;
};

using VerificationResultPtr = vyr::intrusive_ptr<IQelVerificationResult>;

struct IQelSignatureVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xEBE47402;

    /// By the object's own signature, or else by a loaded catalogue. Moves the stream's position.
    virtual vyr::result_t VerifyObject(vyr::IIO* io, vyr::ByteRange purpose, IQelVerificationResult** result) = 0;
    /// What must be signed is H(digest ‖ additionalContent), also when the additional content is empty.
    virtual vyr::result_t VerifyObjectWithAdditionalContent(vyr::IIO* io, vyr::ByteRange additionalContent,
                                                            vyr::ByteRange purpose,
                                                            IQelVerificationResult** result) = 0;
    /// What is loaded into either verifier afterwards does not reach the other.
    virtual vyr::result_t Clone(vyr::intrusive_ptr<IQelSignatureVerifier>& verifier) = 0;
};

/// Looks a digest up in the loaded catalogues. Only the 256-bit algorithm is implemented.
struct IQelHashSignatureVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xEB4C826C;

    virtual vyr::result_t VerifyHash(QelHashAlgorithm hashAlgorithm, vyr::ByteRange hash, vyr::ByteRange purpose,
                                     IQelVerificationResult** result) = 0;
    virtual vyr::result_t VerifyHashWithAdditionalContent(QelHashAlgorithm hashAlgorithm, vyr::ByteRange hash,
                                                          vyr::ByteRange additionalContent, vyr::ByteRange purpose,
                                                          IQelVerificationResult** result) = 0;
};

struct IQelExternalSignaturesCatalog : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xEEBDD11B;

    /// Only a trusted catalogue is kept, and then for the life of the verifier.
    virtual vyr::result_t LoadExternalSignaturesCatalog(vyr::IIO* catalog) = 0;
};

struct IQelExternalSignaturesCatalog2 : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x905ECA30;

    /// The result tells of the catalogue's own signature, and comes also when it cannot be read or parsed.
    virtual vyr::result_t LoadExternalSignaturesCatalog(vyr::IIO* catalog, IQelVerificationResult** result) = 0;
};

struct IQelExtraCertificates : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xE759FAA6;

    /// Replaces the certificates that chains may use beside those of a signature; a failure keeps the old ones.
    virtual vyr::result_t SetExtraCertificates(const CertificateSet& certificates) = 0;
};

/// A TLS certificate is trusted when its cross-signature extension holds a trusted catalogue that lists it. Its own
/// signature, chain and validity are not looked at.
struct IQelTlsCertificateVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xDC5BB9E8;

    virtual vyr::result_t VerifyTlsCertificate(vyr::ByteRange certificate, vyr::ByteRange purpose,
                                               IQelVerificationResult** result) = 0;
};

struct IQelTlsCertificatesVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x1CE2F771;

    /// Trusted when any certificate is; one result for each. A certificate that cannot be checked fails the call.
    virtual vyr::result_t VerifyTlsCertificates(const CertificateSet& certificates, vyr::ByteRange purpose,
                                                vyr::vector_t<VerificationResultPtr>& results) = 0;
};

} // namespace crypto::qel
