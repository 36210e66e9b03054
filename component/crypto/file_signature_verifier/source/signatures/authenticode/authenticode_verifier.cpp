#include "signatures/authenticode/authenticode_verifier.h"

#include "hash_slots.h"
#include "internal_factory.h"
#include "signatures/authenticode/catalogue_processor.h"
#include "signatures/authenticode/hash_hint.h"
#include "signatures/cli_strong_name/strong_name_verifier.h"

#include <vyr/framework.h>
#include <vyr/holders.h>
#include <vyr/io.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

/// A step judges a signature before it has compared the content with it. So when it fails or throws, the trust that
/// it gave is withdrawn: a caller that looks only at the flags must not be misled. So is its claim of a signature over
/// the whole file, which would spare the file the guard of the uncovered room.
template <class Step>
vyr::result_t RunStep(SignatureVerificationData& data, const Step& step)
{
    const VerificationResultFlags unproven =
        (ResultFlag::Trusted | ResultFlag::Explicit | ResultFlag::CustomSignature).Without(data.Flags());
    vyr::scope_guard withdrawTrust([&] { data.Flags().Clear(unproven); });
    const vyr::result_t result = step();
    if (vyr::SUCCEEDED(result))
        withdrawTrust.dismiss();
    return result;
}

vyr::result_t GetFilenameFromIo(vyr::ITracer* tracer, IStreamReader* reader, vyr::u16string_t& name)
{
    vyr::intrusive_ptr<vyr::IFileDescriptor> descriptor;
    VYR_RETURN_IF_FAILED(tracer, vyr::QueryInterface(reader, descriptor.put()), "Query interface IFileDescriptor");
    VYR_RETURN_IF_FAILED(tracer, descriptor->GetFileName(name), "Get path from io");
    return vyr::sOK;
}

std::set<FileHashType> ToCatalogHashTypes(const HashIdList& ids)
{
    std::set<FileHashType> kinds;
    for (const HashSlot& slot : kHashSlots)
    {
        if (slot.purpose == HashPurpose::Catalog && std::find(ids.begin(), ids.end(), slot.algorithm) != ids.end())
            kinds.insert(slot.kind);
    }
    return kinds;
}

} // namespace

AuthenticodeSignatureVerifierImpl::AuthenticodeSignatureVerifierImpl(vyr::IServiceLocator* locator,
                                                                     vyr::ITracer* tracer,
                                                                     RawExternalVerifier* rawExternalVerifier,
                                                                     ElfCustomVerifier* elfCustomVerifier)
    : AuthenticodeSignatureVerifierBase(locator, tracer), rawExternalVerifier_(rawExternalVerifier),
      elfCustomVerifier_(elfCustomVerifier)
{}

vyr::result_t AuthenticodeSignatureVerifierImpl::VerifySignatureByIo(IStreamReader* reader,
                                                                     SignatureVerificationData& data) const
{
    VYR_TRACE_INFO(tracer_, "verifying signature by io, flags 0x" << data.settings->flags
                                                                  << (data.GetChecker() ? ", checker present" : ""));
    data.state.Set(StateFlag::HashHintLoaded, vyr::SUCCEEDED(ReadFileHashHint(tracer_, data)));
    data.ClearVerdict();
    data.uncoveredRoom.Clear();

    const std::optional<VerifiedFile> namedFile = FindFile(reader);
    const VerifiedFile* const file = namedFile ? &*namedFile : nullptr;
    LoadRawExternalSignature(file, data);
    const CatalogueProcessor catalogues(locator_.get(), tracer_);
    VYR_RETURN_IF_FAILED(tracer_, catalogues.GetRequiredHashTypes(data, data.requiredCatalogHashIds));

    // This is the one place where the verdict ends: whichever step failed after another set trust, the trust leaves
    // only through the guard of the uncovered room, and none leaves with an exception.
    vyr::scope_guard withdrawTrust([&data] { data.Flags().Clear(ResultFlag::Trusted | ResultFlag::Explicit); });
    const vyr::result_t checked = RunChecks(file, reader, data);
    bool roomHoldsArchive = false;
    VYR_RETURN_IF_FAILED(tracer_, GuardUncoveredRoom(*reader, data, roomHoldsArchive));
    withdrawTrust.dismiss();
    VYR_RETURN_IF_FAILED(tracer_, checked);

    // The digests are still those that a signer would sign, so a hint would let a later check that skips hashing trust
    // what the room holds.
    if (!roomHoldsArchive)
        VYR_RETURN_IF_FAILED(tracer_, WriteFileHashHint(tracer_, data), "fail to write file hash hint");
    VYR_RETURN_END(tracer_, Info, data.Verdict());
}

/// The embedded signature and the catalogues, the host's verifier of raw external signatures, then the strong name.
vyr::result_t AuthenticodeSignatureVerifierImpl::RunChecks(const VerifiedFile* file, IStreamReader* reader,
                                                           SignatureVerificationData& data) const
{
    bool handledByProcessor = false;
    VYR_RETURN_IF_FAILED(tracer_, RunStep(data, [&] { return VerifyContent(file, reader, data, handledByProcessor); }));
    VYR_RETURN_IF_FAILED(tracer_, RunStep(data, [&] { return VerifyRawExternalSignature(reader, data); }));
    if (handledByProcessor)
        VYR_RETURN_IF_FAILED(tracer_, RunStep(data, [&] { return VerifyStrongName(reader, data); }));
    return vyr::sOK;
}

std::optional<VerifiedFile> AuthenticodeSignatureVerifierImpl::FindFile(IStreamReader* reader) const
{
    VerifiedFile file;
    if (const vyr::result_t result = GetFilenameFromIo(tracer_, reader, file.path); vyr::FAILED(result))
    {
        VYR_TRACE_ERROR(tracer_, "result=" << vyr::FormatResult(result) << ", message=Cannot get filename from IO.");
        return std::nullopt;
    }
    VYR_TRACE_DEBUG(tracer_, "IO has file name: \"" << file.path << "\".");
    return file;
}

void AuthenticodeSignatureVerifierImpl::LoadRawExternalSignature(const VerifiedFile* file,
                                                                 SignatureVerificationData& data) const
{
    if (data.IsCatalogLookupDisabled() || !file || file->path.empty())
        VYR_TRACE_DEBUG(tracer_, "Raw External Signature check is not required.");
    else if (rawExternalVerifier_)
        VYR_TRACE_IF_FAILED(
            tracer_, Error,
            crypto::fsv::GetInternalFactory()->LoadRawExternalSignature(tracer_, file->path, data.rawExternalSignature),
            "Cannot load external signature.");
}

bool AuthenticodeSignatureVerifierImpl::CanSkipHashing(const SignatureVerificationData& data) const
{
    const std::set<FileHashType> required = ToCatalogHashTypes(data.requiredCatalogHashIds);
    VYR_TRACE_DEBUG(tracer_, "requiredCatalogHashTypes=" << InBraces(required));
    return data.IsEmbeddedSignatureLookupDisabled() && !data.IsCustomSignatureRecheckRequested() &&
           (data.IsEmbeddedSignatureHashSkipped() || data.AreRequiredHashesKnown(required));
}

/// By the embedded signature and the catalogues. The system is asked only about a file that no processor handles.
vyr::result_t AuthenticodeSignatureVerifierImpl::VerifyContent(const VerifiedFile* file, IStreamReader* reader,
                                                               SignatureVerificationData& data,
                                                               bool& handledByProcessor) const
{
    const vyr::result_t hashed = CanSkipHashing(data) ? vyr::sOK : CalculateHashes(file, reader, data);
    handledByProcessor = hashed != vyr::errNotSupported;
    if (!handledByProcessor)
        return VerifySignatureViaCopy(file, reader, data);
    return vyr::FAILED(hashed) ? hashed : VerifyHashes(file, data);
}

/// A strong name counts only for an assembly that has no other signature.
vyr::result_t AuthenticodeSignatureVerifierImpl::VerifyStrongName(IStreamReader* reader,
                                                                  SignatureVerificationData& data) const
{
    if (data.IsSigned() || !data.settings2 || data.IsCliStrongNameLookupDisabled() || !data.IsDotNetImage())
        return data.Verdict();

    const bool catalogSearchSkipped = data.IsCatalogSearchSkipped();
    const auto verifier = crypto::fsv::GetInternalFactory()->CreateStrongNameVerifier(locator_.get(), tracer_);
    VYR_PASS_IF_FAILED(verifier->VerifySignatureByIo(reader, data));

    data.Flags().Set(ResultFlag::CatalogSearchSkipped, catalogSearchSkipped);
    if (data.Flags().Has(ResultFlag::StrongNameSigned))
        data.Flags().Set(ResultFlag::Embedded | ResultFlag::Signed);
    return data.Verdict();
}

/// A trusted verdict holds only when the bytes that it leaves uncovered hold no archive that another reader would open.
/// A custom signature covers the plain bytes of the whole file, so it leaves none. Trust ends when the room cannot be
/// read. Either finding is a signature over other content than a reader gets, as a digest that differs is, and so is
/// an entry that a reader takes for another name or kind: each marks the signature tampered, whatever else its verdict
/// said, here alone.
vyr::result_t AuthenticodeSignatureVerifierImpl::GuardUncoveredRoom(IStreamReader& reader,
                                                                    SignatureVerificationData& data,
                                                                    bool& roomHoldsArchive) const
{
    if (data.IsCustomSignature())
        return data.Verdict();
    if (data.state.Has(StateFlag::ContentMisread) && data.IsSigned() && !data.IsBroken())
    {
        VYR_TRACE_ERROR(tracer_, "a reader takes the file's content for other names or kinds than it was signed as");
        data.MarkTampered();
        return data.Verdict();
    }
    if (!data.IsTrusted())
        return data.Verdict();

    vyr::scope_guard withdrawTrust([&data] { data.Flags().Clear(ResultFlag::Trusted | ResultFlag::Explicit); });
    UncoveredFinding finding;
    VYR_RETURN_IF_FAILED(tracer_, data.uncoveredRoom.Find(reader, data.IsSignedByCatalog(), finding),
                         "cannot read the bytes that no signature covers");
    withdrawTrust.dismiss();

    roomHoldsArchive = finding.archive != UncoveredArchive::None;
    if (roomHoldsArchive)
    {
        VYR_TRACE_ERROR(tracer_, "bytes that no signature covers hold " << GetArchiveName(finding.archive) << " at "
                                                                        << finding.offset);
        data.MarkTampered();
    }
    return data.Verdict();
}

vyr::result_t AuthenticodeSignatureVerifierImpl::VerifyRawExternalSignature(IStreamReader* reader,
                                                                            SignatureVerificationData& data) const
{
    constexpr const char* kSkipped = "Skipped raw external signature verification: ";
    VYR_TRACE_DEBUG(tracer_, "Signature flags: " << data.Flags() << ", Verification flags: " << data.settings->flags);
    if (data.IsTrustedExplicitly())
        VYR_RETURN(tracer_, vyr::sFalse, kSkipped << "Verdict is already set to explicit trusted.");
    if (data.IsCertificateValidationSuppressed())
        VYR_RETURN(tracer_, vyr::sFalse, kSkipped << "Certificate verification is suppressed.");
    if (data.IsCatalogLookupDisabled())
    {
        if (data.IsTrusted())
            data.Flags().Set(ResultFlag::CatalogSearchSkipped);
        VYR_RETURN(tracer_, vyr::sFalse, kSkipped << "external signature lookup is suppressed.");
    }
    if (data.rawExternalSignature.empty())
        VYR_RETURN(tracer_, vyr::sFalse, kSkipped << "No signature.");
    if (!rawExternalVerifier_)
        VYR_RETURN(tracer_, vyr::sFalse);

    VYR_RETURN_IF_FAILED(tracer_, rawExternalVerifier_->Verify(reader, &data));
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
