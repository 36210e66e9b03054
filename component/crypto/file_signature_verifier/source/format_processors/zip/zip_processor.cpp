// The signatures of zip-family packages. An APK signing block decides alone; without one, the better of the AppX and
// the JAR signature gives the verdict.
#include "format_processors/apk/apk_verifier.h"
#include "format_processors/appx/appx_signature.h"
#include "format_processors/content_marker.h"
#include "format_processors/jar/jar_content.h"
#include "format_processors/jar/jar_signature.h"
#include "format_processors/processor_table.h"
#include "format_processors/zip/entry_reading.h"
#include "format_processors/zip/verification_data_helper.h"
#include "format_processors/zip/zip_records.h"
#include "internal_factory.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

class ZipProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override;

private:
    vyr::result_t VerifyEmbeddedSignature(IStreamReader& source, SignatureVerificationData& data) const;
    vyr::result_t ProcessZip(IStreamReader& source, SignatureVerificationData& data) const;
    ZipResult PrepareArchive(IStreamReader& source, std::shared_ptr<IZipArchive>& archive,
                             CentralDirectoryData& directory, VerificationResultFlags& flags) const;
    vyr::result_t KeepBestVerdict(const ZipPackage& package, SignatureVerificationData& data) const;
    const char* FindUnwalkedMisreading(IZipArchive& archive, const CentralDirectoryData& directory,
                                       const SignatureVerificationData& data) const;
    void HoldToWhatReadersTake(IZipArchive* archive, const CentralDirectoryData& directory,
                               SignatureVerificationData& data) const;

    VerificationDataHelper helper_{tracer_};
};

vyr::result_t ZipProcessor::CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                                    SignatureVerificationData& data)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    VYR_RETURN_IF_FAILED(tracer_, VerifyEmbeddedSignature(*reader.GetSourceReader(), data));
    if (data.IsEmbeddedSignatureFound() && data.IsCertificateValidationSuppressed())
    {
        reader.ExcludeAllHashes();
        VYR_RETURN_AT(tracer_, Info, vyr::sOK);
    }

    VYR_PASS_IF_FAILED(HashFileUnlessTrusted(reader, data));
    VYR_RETURN_AT(tracer_, Info, vyr::sOK);
}

vyr::result_t ZipProcessor::VerifyEmbeddedSignature(IStreamReader& source, SignatureVerificationData& data) const
{
    if (data.IsEmbeddedSignatureLookupDisabled())
    {
        VYR_TRACE_INFO(tracer_, "don't lookup embedded signature");
        return helper_.PrepareVerificationDataByStatusCode(NotSigned, data);
    }

    const ZipResult status = apk::Signature2PlusVerifier(locator_.get(), tracer_).VerifySignatureByIo(source, data);
    if (status == NotSigned)
        return ProcessZip(source, data);

    const vyr::result_t translated = helper_.PrepareVerificationDataByStatusCode(status, data);
    VYR_TRACE_INFO(tracer_, "APK verification result: " << status << ", translated: " << vyr::FormatResult(translated));
    return translated;
}

vyr::result_t ZipProcessor::ProcessZip(IStreamReader& source, SignatureVerificationData& data) const
{
    std::shared_ptr<IZipArchive> archive;
    CentralDirectoryData directory;
    const ZipResult prepared = PrepareArchive(source, archive, directory, data.Flags());
    const vyr::result_t result = prepared == Succeeded
                                     ? KeepBestVerdict({locator_.get(), tracer_, *archive, directory}, data)
                                     : helper_.PrepareVerificationDataByStatusCode(prepared, data);
    VYR_RETURN_IF_FAILED(tracer_, result);
    HoldToWhatReadersTake(archive.get(), directory, data);
    VYR_RETURN_AT(tracer_, Info, result);
}

ZipResult ZipProcessor::PrepareArchive(IStreamReader& source, std::shared_ptr<IZipArchive>& archive,
                                       CentralDirectoryData& directory, VerificationResultFlags& flags) const
{
    if (zip::IsEmptyArchive(source))
    {
        VYR_TRACE_INFO(tracer_, "sample was recognized as empty Zip format");
        return NotSigned;
    }

    archive = crypto::fsv::GetInternalFactory()->CreateZipArchive(tracer_);
    const vyr::result_t opened = archive->OpenArchive(&source);
    if (opened == eZipInvalidFormat)
        return NotSigned;
    VYR_RETURN_IF_FAILED(tracer_, opened);
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, ProcessCentralDirectory(tracer_, *archive, directory, flags),
                                "we met problem in Central Directory and exit");
    return Succeeded;
}

vyr::result_t ZipProcessor::KeepBestVerdict(const ZipPackage& package, SignatureVerificationData& data) const
{
    // Each check starts from what the caller gave, not from what an earlier check has left.
    const StateFlags initialState = data.state;
    const auto initialParseFlags = data.signatureDetails.flags;
    // A hint does not say which signature the content matched, so it serves only where there is a single one.
    const std::size_t signatures = package.directory.signatures.size() + (package.directory.appxSignatureIndex ? 1 : 0);
    const HashValue hint = signatures == 1 ? data.customHash : HashValue{};

    for (const auto verify : {&VerifyAppxSignature, &VerifyJarSignature})
    {
        CandidateVerification candidate(data);
        candidate.data.state = initialState;
        candidate.data.signatureDetails.flags = initialParseFlags;
        candidate.data.customHash = hint;

        const ZipResult status = verify(package, candidate.data);
        const vyr::result_t translated = helper_.PrepareVerificationDataByStatusCode(status, candidate.data);
        VYR_TRACE_INFO(tracer_, "Verification result: " << status << ", translated: " << vyr::FormatResult(translated));
        if (vyr::FAILED(translated))
        {
            VYR_TRACE_INFO(tracer_, "archive was corrupted");
            data.state = candidate.data.state;
            return translated;
        }
        if (!data.IsVerdictLowerThan(candidate.data))
            continue;

        data.TakeResultFrom(candidate.data);
        data.state = candidate.data.state;
        data.customHash = candidate.data.customHash;
        data.uncoveredRoom = std::move(candidate.data.uncoveredRoom);
        if (!data.IsFurtherVerificationNeeded())
            break;
    }
    return vyr::sOK;
}

/// Why some reader takes an entry that the walk of the directory did not reach for another name or kind of file.
/// Unless a signature already vouches for the package, which holds it to the same, a catalogue may: readers walk the
/// directory behind the count of its end records, and those who read from the start the records that it does not list
/// and those behind a deflate stream that ends early.
const char* ZipProcessor::FindUnwalkedMisreading(IZipArchive& archive, const CentralDirectoryData& directory,
                                                 const SignatureVerificationData& data) const
{
    if (data.IsTrusted())
        return nullptr;
    IStreamReader& reader = *archive.GetStreamReader();
    IStreamReader& directoryReader = *archive.GetDirectoryReader();
    if (!IsWholeDirectoryWalked(archive, directory))
    {
        const std::optional<zip::DirectoryExtent> located = zip::LocateCentralDirectory(reader);
        return located
                   ? zip::FindMisreadEntry(directoryReader, reader, located->begin, located->end, located->archiveStart)
                   : nullptr;
    }
    if (archive.HasBytesAfterData())
        return "a deflate stream ends before its compressed size, and bsdtar from a pipe takes what follows for a "
               "record";
    return FindRecordReadFromStart(tracer_, archive, directory);
}

/// A signature vouches for the entries as Java reads them; where another reader writes one under another name, as a
/// link, a device or a folder, or outside its folder, it vouches for nothing that reader gives. Nor does a catalogue.
void ZipProcessor::HoldToWhatReadersTake(IZipArchive* archive, const CentralDirectoryData& directory,
                                         SignatureVerificationData& data) const
{
    if (directory.misreading)
    {
        VYR_TRACE_ERROR(tracer_, "entry " << directory.entries[directory.misreading->index].name
                                          << " is read otherwise: " << directory.misreading->reason);
    }
    else
    {
        const char* reason =
            archive && archive->GetStreamReader() ? FindUnwalkedMisreading(*archive, directory, data) : nullptr;
        if (!reason)
            return;
        VYR_TRACE_ERROR(tracer_, "an entry that the walk did not reach is read otherwise: " << reason);
    }
    data.state.Set(StateFlag::ContentMisread);
    if (!data.IsEmbeddedSignatureFound())
        return;
    DeclareContentMarker(data);
    SetContentMarker(data, false);
    helper_.MakeSignatureUntrusted(data);
}

} // namespace

ProcessorPtr MakeZipProcessor(const ProcessorContext& context)
{
    return std::make_unique<ZipProcessor>(context);
}

} // namespace filesystem_services::authenticode
