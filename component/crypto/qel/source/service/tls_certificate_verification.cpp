/*
 * Finds the cross-signature among a certificate's extensions and uses it as a signature catalogue
 * for the hash of the certificate's own TBS part. The catalogue is loaded into a clone of the
 * given verifier, and the hash is then checked by that same clone, so loading has to come first. A
 * certificate without the extension gives an untrusted verdict with no flags. When the extension
 * is there but fails, the verdict goes through RefuseCrossSignature, which makes sure that the
 * flags show it.
 */
#include "tls_certificate_verification.h"

#include "common_objects/core_library_objects.h"
#include "common_objects/result_codes.h"
#include "hasher_impl.h"
#include "tls_cross_sign/utils.h"
#include "verification_result_impl.h"

#include <crypto/asn1/der/certificate.h>
#include <vyr/memory_io.h>
#include <vyr/query_interface.h>

namespace crypto::qel::service {
namespace {

// Writes what it finds straight into the caller's range, which must therefore outlive the finder.
// Without a match that range is not touched.
class CrossSignatureFinder final : public asn1::der::TbsCertificateVisitorBase
{
public:
    CrossSignatureFinder(vyr::ITracer* tracer, vyr::ByteRange& crossSignature)
        : tracer_(tracer), crossSignature_(crossSignature)
    {}

    bool OnExtension(vyr::ByteRange oid, bool, vyr::ByteRange value) override
    {
        // Each match overwrites the one before, so if the extension occurs twice, the value
        // visited last is used.
        if (oid == QelCertificateExtensionCrossSignature())
        {
            VYR_TRACE_DEBUG(tracer_, "Found QEL cross-signature, size=" << value.size());
            crossSignature_ = value;
        }
        return true;
    }

private:
    vyr::ITracer* tracer_;
    vyr::ByteRange& crossSignature_;
};

// A certificate without the extension is a success here: `crossSignature` stays as the caller
// passed it, so it must come in empty for the caller's test to work.
vyr::result_t FindCrossSignature(vyr::ITracer* tracer, vyr::ByteRange certificate, vyr::ByteRange& tbs,
                                 vyr::ByteRange& crossSignature)
{
    vyr::ByteRange algorithm;
    vyr::ByteRange parameters;
    vyr::ByteRange signature;
    std::uint8_t unusedBits = 0;
    if (!common_objects::AreUsable(certificate) ||
        !asn1::der::SplitCertificate(certificate, tbs, algorithm, parameters, signature, &unusedBits))
        VYR_RETURN_RESULT(tracer, vyr::errInvalidArgument, "Cannot parse certificate");

    CrossSignatureFinder finder(tracer, crossSignature);
    if (!asn1::der::ParseTbsCertificate(tbs, finder))
        VYR_RETURN_RESULT(tracer, vyr::errInvalidArgument, "Cannot parse TbsCertificate");
    return vyr::sOK;
}

/// A cross-signature that does not hold must not read like none at all, which the chain verifier takes for neutral.
vyr::result_t RefuseCrossSignature(vyr::ITracer* tracer, const char* whyUnsigned, VerificationResultPtr& result)
{
    using enum QelVerificationFlag;

    QelVerificationFlags flags;
    VYR_RETURN_IF_FAILED(tracer, result->GetVerificationResultFlags(flags));
    // Flags that already contain Signed are kept, since they say more about the failure. Empty
    // flags, for example, are replaced by Signed and MalformedContent.
    if (!flags.Has(Signed))
    {
        VYR_TRACE_ERROR(tracer, whyUnsigned << " Pretend it is signed but malformed.");
        result = MakeVerificationResult({.flags = Signed | MalformedContent});
    }
    return vyr::errObjectUntrusted;
}

vyr::result_t LoadCrossSignature(vyr::ITracer* tracer, IQelSignatureVerifier& verifier, vyr::ByteRange crossSignature,
                                 VerificationResultPtr& result)
{
    // Throws if the interface is missing. Nothing in this file catches that; the verifier's public
    // methods turn it into a code.
    const auto catalogues = vyr::QueryInterfaceOrThrow<IQelExternalSignaturesCatalog2>(&verifier);
    vyr::intrusive_ptr<vyr::IIO> stream;
    VYR_RETURN_IF_FAILED(tracer, vyr::memory_io::CreateReadOnlyMemoryIo(crossSignature, stream.put()));

    const vyr::result_t code = catalogues->LoadExternalSignaturesCatalog(stream.get(), result.put());
    // Untrusted is singled out because the load has set `result` in that case, and its flags are
    // needed. Any other failure is passed on as an error.
    if (code == vyr::errObjectUntrusted)
    {
        VYR_TRACE_ERROR(tracer, FailureText{code} << "External signature catalog is untrusted.");
        return RefuseCrossSignature(tracer, "External signature catalog is not signed!", result);
    }
    VYR_RETURN_IF_FAILED(tracer, code, "Cannot load external signatures catalog");
    return vyr::sOK;
}

vyr::result_t VerifyHashOfCertificateTbs(vyr::ITracer* tracer, IQelHashSignatureVerifier& verifier, vyr::ByteRange tbs,
                                         vyr::ByteRange purpose, VerificationResultPtr& result)
{
    vyr::intrusive_ptr<IQelHasher> hasher;
    VYR_RETURN_IF_FAILED(tracer, QelCreateHasher(tracer, qelGost3411_2012_256, hasher), "Cannot create QEL hasher");
    // The size must come from the hasher, which fills the whole buffer on finalising.
    vyr::Bytes digest(hasher->GetDigestLength());
    VYR_RETURN_IF_FAILED(tracer, hasher->Update(tbs));
    VYR_RETURN_IF_FAILED(tracer, hasher->FinalizeDigest(digest));

    // The algorithm must be the one the hasher was created with. The result of the hash check
    // takes the place of the one left by loading the catalogue.
    const vyr::result_t code = verifier.VerifyHash(qelGost3411_2012_256, digest, purpose, result.put());
    if (!IsAnswer(code))
        VYR_RETURN(tracer, code);
    return code;
}

} // namespace

vyr::result_t VerifyTlsCertificateImpl(vyr::ITracer* tracer, IQelSignatureVerifier& verifier,
                                       vyr::ByteRange certificate, vyr::ByteRange purpose,
                                       VerificationResultPtr& result)
{
    vyr::ByteRange tbs;
    vyr::ByteRange crossSignature;
    VYR_PASS_IF_FAILED(FindCrossSignature(tracer, certificate, tbs, crossSignature));
    // This verdict has no flags at all, which sets it apart from a cross-signature that was
    // present and failed.
    if (crossSignature.empty())
    {
        result = MakeVerificationResult({});
        return vyr::errObjectUntrusted;
    }

    // The extension is itself part of `tbs`, so a signature cannot have been made over `tbs` as it
    // stands. The hash is therefore taken from the prepared form.
    vyr::Bytes canonicalTbs;
    VYR_RETURN_IF_FAILED(tracer, tls_cross_sign::PrepareTbsCertificateForSigning(tracer, tbs, canonicalTbs),
                         "Certificate contains cross-signature but it cannot be used for signing");

    // The certificate's catalogue must vouch for nothing else.
    vyr::intrusive_ptr<IQelSignatureVerifier> clone;
    VYR_RETURN_IF_FAILED(tracer, verifier.Clone(clone));
    // For an untrusted catalogue this returns at once with `result` already set, and the
    // certificate's hash is never computed.
    VYR_PASS_IF_FAILED(LoadCrossSignature(tracer, *clone, crossSignature, result));

    const auto hashVerifier = vyr::QueryInterfaceOrThrow<IQelHashSignatureVerifier>(clone);
    const vyr::result_t code = VerifyHashOfCertificateTbs(tracer, *hashVerifier, canonicalTbs, purpose, result);
    // The catalogue was loaded, yet the hash was not accepted. If the core reports that as simply
    // unsigned, the flags are changed so that the certificate does not look like one without a
    // cross-signature.
    if (code == vyr::errObjectUntrusted)
        return RefuseCrossSignature(
            tracer, "Certificate contains cross-signature, but it is not signed with this signature!", result);
    VYR_RETURN_IF_FAILED(tracer, code, "Cannot verify TLS certificate");
    return code;
}

} // namespace crypto::qel::service
