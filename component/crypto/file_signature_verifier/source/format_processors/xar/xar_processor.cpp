// A XAR archive, such as an installer package. Its signatures cover the table of contents, and that covers the files.
#include "format_processors/content_marker.h"
#include "format_processors/processor_table.h"
#include "format_processors/xar/xar_archive.h"
#include "internal_factory.h"
#include "signature_padding.h"
#include "signatures/authenticode/digest_checks.h"
#include "signatures/authenticode/signature_processor.h"

#include <crypto/asn1/der/oids.h>
#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

using xar::XarArchive;
using xar::XarSignature;

/// The table fixes the room for a signature before it is made, so zeros fill what it did not need.
vyr::ByteRange WithoutPadding(vyr::ByteRange signature)
{
    const PaddedSignature padded(signature);
    return padded.IsPaddedWithZeros() ? padded.encoding : signature;
}

class XarProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        const bool embedded = !data.IsEmbeddedSignatureLookupDisabled();
        // The table is read all the same without the signature: where readers would place or make its items
        // otherwise, a catalogue's digest of the bytes does not say what they extract.
        std::optional<XarArchive> archive;
        const vyr::result_t read = embedded
                                       ? InternalCalculateHashAndVerifyEmbeddedSignature(reader.GetSourceReader(), data)
                                       : CreateArchive(reader.GetSourceReader(), archive);
        if (read == xar::kMisreadItems)
            HoldToWhatReadersTake(embedded, data);
        else
            VYR_RETURN_IF_FAILED(tracer_, read);
        return HashFileUnlessTrusted(reader, data);
    }

private:
    /// A table whose items readers take otherwise is malformed, and no signature or catalogue vouches for what they
    /// extract of it: the guard of the uncovered room makes a catalogue's verdict tampered.
    void HoldToWhatReadersTake(bool embedded, SignatureVerificationData& data) const
    {
        VYR_TRACE_ERROR(tracer_, "readers take the archive's items otherwise than its table says");
        data.state.Set(StateFlag::ContentMisread);
        if (!embedded)
            return;
        data.state.Set(StateFlag::EmbeddedSignatureFound);
        data.SetResultByCode(ProviderResult::EncodingError);
    }

    /// Whether the candidate got a verdict that counts.
    using SignatureCheck = bool (XarProcessor::*)(const XarSignature&, const HashValue& checksum,
                                                  SignatureVerificationData& candidate) const;

    vyr::result_t InternalCalculateHashAndVerifyEmbeddedSignature(IStreamReader* file,
                                                                  SignatureVerificationData& data) const
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        std::optional<XarArchive> archive;
        VYR_RETURN_IF_FAILED(tracer_, CreateArchive(file, archive));
        archive->DeclareUncoveredRoom(data.uncoveredRoom);

        // The RSA signatures are there for older readers: they do not make up for a CMS signature that fails.
        if (!archive->GetCmsSignatures().empty())
        {
            const std::optional<std::size_t> winner = KeepBestVerdict(
                "CMS", archive->GetCmsSignatures(), &XarProcessor::VerifyCms, archive->GetChecksum(), data);
            DeclareSignatureRooms(archive->GetCmsSignatures(), winner, data);
        }
        else if (data.IsFurtherVerificationNeeded())
        {
            KeepBestVerdict("RSA", archive->GetRsaSignatures(), &XarProcessor::VerifyRsa, archive->GetChecksum(), data);
        }

        if (!(data.IsTrusted() || data.IsExpired()) || data.IsCertificateValidationSuppressed() ||
            !BeginContentCheck(tracer_, data))
            VYR_RETURN(tracer_, vyr::sOK);

        const vyr::result_t result = archive->ValidateFiles();
        if (result != vyr::errNotMatched)
            VYR_RETURN_IF_FAILED(tracer_, result, "IXarArchive::ValidateFiles() failed");
        SetContentMarker(data, result != vyr::errNotMatched && AreRsaValuesSound(*archive, data));
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }

    /// Beside a CMS signature nothing checks an RSA signature, so its room could hold content for other readers. Each
    /// must at least be the value that the key of its first certificate makes over the checksum.
    bool AreRsaValuesSound(const XarArchive& archive, const SignatureVerificationData& data) const
    {
        if (archive.GetCmsSignatures().empty())
            return true;
        for (const XarSignature& entry : archive.GetRsaSignatures())
        {
            CandidateVerification candidate(data);
            vyr::intrusive_ptr<ICertificate> certificate;
            if (entry.certificates.empty() || !data.cryptoProvider ||
                vyr::FAILED(data.cryptoProvider->CreateCertificate(entry.certificates.front(), certificate.put())))
            {
                VYR_TRACE_ERROR(tracer_, "An RSA signature without a usable certificate beside a CMS signature");
                return false;
            }
            DescribeRsa(entry, archive.GetChecksum(), candidate.data.signatureDetails);
            if (VerifyMessageDigest(tracer_, candidate.data, *certificate) != vyr::sOK)
            {
                VYR_TRACE_ERROR(tracer_, "An RSA signature that its key did not make beside a CMS signature");
                return false;
            }
        }
        return true;
    }

    static void DescribeRsa(const XarSignature& entry, const HashValue& checksum, SignatureDetails& details)
    {
        details.digestAlgorithm = crypto::crypto_provider::FindOidByHashType(xar::HashType{checksum.id});
        details.signerSignature = {crypto::asn1::der::encryption_algorithms::Rsa(), {}, entry.signature};
        details.catalogContentHash = checksum.digest;
    }

    vyr::result_t CreateArchive(IStreamReader* file, std::optional<XarArchive>& archive) const
    try
    {
        archive.emplace(tracer_, file);
        return vyr::sOK;
    }
    catch (...)
    {
        return vyr::ManageException(tracer_);
    }

    /// The signature whose verdict the data took, if any.
    std::optional<std::size_t> KeepBestVerdict(const char* kind, const xar::XarSignatures& signatures,
                                               SignatureCheck check, const HashValue& checksum,
                                               SignatureVerificationData& data) const
    {
        std::optional<std::size_t> winner;
        for (std::size_t i = 0; i < signatures.size(); ++i)
        {
            data.state.Set(StateFlag::EmbeddedSignatureFound);
            VYR_TRACE_INFO(tracer_, "Verifying " << kind << " signature #" << i);

            CandidateVerification candidate(data);
            if (!(this->*check)(signatures[i], checksum, candidate.data) || !data.IsVerdictLowerThan(candidate.data))
                continue;
            data.TakeResultFrom(candidate.data);
            winner = i;
            if (!data.IsFurtherVerificationNeeded())
                break;
        }
        return winner;
    }

    /// Each CMS signature is room but for what the one that gave the verdict signs; the others sign nothing here.
    static void DeclareSignatureRooms(const xar::XarSignatures& signatures, std::optional<std::size_t> winner,
                                      SignatureVerificationData& data)
    {
        for (std::size_t i = 0; i < signatures.size(); ++i)
        {
            const XarSignature& entry = signatures[i];
            const vyr::ByteRange verified = WithoutPadding(entry.signature);
            data.uncoveredRoom.AddSignatureRoom(entry.offset, verified.size(),
                                                i == winner ? data.signedParts : SignedParts{});
            data.uncoveredRoom.AddRange(entry.offset + verified.size(), entry.signature.size() - verified.size());
        }
    }

    bool VerifyCms(const XarSignature& entry, const HashValue& checksum, SignatureVerificationData& candidate) const
    {
        candidate.state.Set(StateFlag::DetachedContent);
        candidate.signatureDetails.content = checksum.digest;
        if (vyr::FAILED(VerifySignedData(WithoutPadding(entry.signature), candidate)))
            return false;
        if (candidate.signatureDetails.flags.Has(crypto::crypto_provider::SignedDataFlag::Detached))
            return true;

        VYR_TRACE_INFO(tracer_, "Ignored signed data which contains encapsulated content");
        return false;
    }

    /// The first certificate's key signs the checksum itself, as a digest.
    bool VerifyRsa(const XarSignature& entry, const HashValue& checksum, SignatureVerificationData& candidate) const
    {
        SignatureDetails& details = candidate.signatureDetails;
        DescribeRsa(entry, checksum, details);
        for (const vyr::Bytes& certificate : entry.certificates)
            details.certificates.push_back(certificate);

        const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(locator_.get(), tracer_);
        return vyr::SUCCEEDED(
            processor->VerifyParsedSignature(0, ISignatureProcessor::kNoTimestampCertificate, candidate));
    }
};

} // namespace

ProcessorPtr MakeXarProcessor(const ProcessorContext& context)
{
    return std::make_unique<XarProcessor>(context);
}

} // namespace filesystem_services::authenticode
