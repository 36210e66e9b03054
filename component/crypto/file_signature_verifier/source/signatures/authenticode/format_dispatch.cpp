// The part of the pipeline that picks a file's processor and runs it.
#include "format_processors/processor_table.h"
#include "signatures/authenticode/authenticode_verifier.h"
#include "signatures/authenticode/file_type_detection.h"

#include <vyr/framework.h>
#include <vyr/holders.h>

namespace filesystem_services::authenticode {
namespace {

/// The other details point into buffers that the processor has freed.
void KeepOnlyDeclaredDigest(SignatureDetails& details) noexcept
{
    // Saved first, because the assignment below clears the whole record, the digest included.
    HashValue fileDigest = std::move(details.fileDigest);
    details = {};
    details.fileDigest = std::move(fileDigest);
}

} // namespace

// Picks the format, runs its processor and, if none took the file, hashes it as an unknown format
// where the state permits that. The file may be null; its name is then empty and the format rests
// on the bytes.
vyr::result_t AuthenticodeSignatureVerifierImpl::CalculateHashes(const VerifiedFile* file, IStreamReader* reader,
                                                                 SignatureVerificationData& data) const
{
    const std::u16string_view fileName = file ? std::u16string_view(file->path) : std::u16string_view();
    data.fileFormat =
        data.IsFileTypeDetectionAllowed() ? DetectFileType(tracer_, reader, fileName) : FileFormat::Unknown;

    // Tells a file that no processor took from one that was processed, since RunFormatProcessor
    // returns sOK for both.
    bool handled = false;
    VYR_RETURN_IF_FAILED(tracer_, RunFormatProcessor(reader, data, handled));
    // The sink hears of the format before the unknown-format road is tried, so a file that goes
    // down that road is reported as Unknown.
    if (data.fileFormatSink)
        VYR_RETURN_IF_FAILED(tracer_,
                             data.fileFormatSink->SetFileFormat(handled ? data.fileFormat : FileFormat::Unknown));
    // Another success code, such as sFalse, ends here as sOK; the verdict itself is in the record.
    if (handled)
        return vyr::sOK;
    if (!data.state.Has(StateFlag::HashUnknownFormat))
        return vyr::errNotSupported;

    VYR_TRACE_INFO(tracer_, "verifying signature of unknown file format by io...");
    const ProcessorPtr processor = MakeUnknownFormatProcessor(MakeProcessorContext(FileFormat::Unknown));
    VYR_RETURN_IF_FAILED(tracer_, CalculateAndGetHashes(*processor, reader, data));
    return vyr::sOK;
}

ProcessorContext AuthenticodeSignatureVerifierImpl::MakeProcessorContext(FileFormat format) const noexcept
{
    return {locator_.get(), tracer_, format, elfCustomVerifier_.get()};
}

vyr::result_t AuthenticodeSignatureVerifierImpl::RunFormatProcessor(IStreamReader* reader,
                                                                    SignatureVerificationData& data,
                                                                    bool& handled) const
{
    const ProcessorRow* const row = FindProcessor(data.fileFormat);
    if (!row)
    {
        VYR_TRACE_INFO(tracer_, "fileFormat=" << data.fileFormat);
        return vyr::sOK;
    }

    VYR_TRACE_INFO(tracer_, "verifying signature of " << row->description << " by io...");
    // The processor is a temporary that dies at the end of this statement, so nothing used later
    // may point into it.
    const vyr::result_t result = CalculateAndGetHashes(*row->make(MakeProcessorContext(row->format)), reader, data);
    // With `handled` still false, the caller goes on as if the format had no row at all.
    if (row->refusal == Refusal::NotSupported && result == vyr::errNotSupported)
        return vyr::sOK;
    // The format is withdrawn, yet the file counts as handled, so it is not hashed a second time
    // as an unknown one.
    if (row->refusal == Refusal::FormatNotMatched && result == ProviderResult::FormatNotMatched)
        data.fileFormat = FileFormat::Unknown;
    handled = true;
    return result;
}

vyr::result_t AuthenticodeSignatureVerifierImpl::CalculateAndGetHashes(ProcessorBase& processor, IStreamReader* reader,
                                                                       SignatureVerificationData& data) const
{
    auto holder = HashCalculatorHolder::Create(tracer_, /*catalogHashesVital=*/true, data.IsRawExternalHashMissing(),
                                               !data.IsCatalogLookupDisabled(), data.requiredCatalogHashIds);
    // What need not be calculated is excluded before CreateHashCalculators runs, as are the
    // digests that the record already has.
    if (data.IsEmbeddedSignatureHashSkipped() || !processor.IsContentHashSupported())
        holder.ExcludeAllContentHashes();
    data.ExcludeKnownHashes(holder);
    VYR_RETURN_IF_FAILED(tracer_, holder.CreateHashCalculators(), "cannot create hash calculators");

    // Runs on every way out from here, failures included. Being declared before the hashing
    // reader, it runs after that reader is destroyed.
    const vyr::scope_guard dropViews([&data] { KeepOnlyDeclaredDigest(data.signatureDetails); });
    file_signature_verifier::detail::HashCalculator hashingReader(tracer_, reader, holder,
                                                                  &data.uncoveredRoom.Sightings());
    // The processor reads through the hashing reader, so the digests must be collected after this
    // call and not before.
    const vyr::result_t result = processor.CalculateHashAndVerifyEmbeddedSignature(hashingReader, data);
    VYR_RETURN_IF_FAILED(tracer_, result, "cannot calculate file hash");
    VYR_RETURN_IF_FAILED(tracer_, data.PutMissingHashes(tracer_, holder), "cannot get hashes");

    VYR_TRACE_DEBUG(tracer_, "EmbeddedSignature flags: " << data.Flags());
    // Returned instead of sOK so that a success code such as sFalse survives this method.
    return result;
}

} // namespace filesystem_services::authenticode
