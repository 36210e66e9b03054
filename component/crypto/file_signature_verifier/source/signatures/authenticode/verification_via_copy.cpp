// The part of the pipeline that hands a file to the system's checks. Those need a file, while the caller's stream may
// have no name or be held by the host; the stream is then copied, and hashed in the same pass.
#include "internal_factory.h"
#include "signatures/authenticode/authenticode_verifier.h"
#include "signatures/authenticode/file_type_detection.h"
#include "signatures/authenticode/temp_file_holder.h"

#include <nimbra/feature_flags.h>
#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

constexpr std::string_view kPreferNoCopyFeature = "crypto.features.PreferNoCopyOnSystemSignatureCheck";
constexpr std::u16string_view kCopyPrefix = u"ioc";

/// The system checks these formats by name only, never through an open handle.
bool IsSpecialFormat(FileFormat format) noexcept
{
    return format == FileFormat::P7x || format == FileFormat::MicrosoftInstaller || format == FileFormat::Zip;
}

// An unknown format counts only while detection is allowed; otherwise the hasher is not told about
// it.
bool IsUnknownFileFormat(const SignatureVerificationData& data) noexcept
{
    return data.IsFileTypeDetectionAllowed() && data.fileFormat == FileFormat::Unknown;
}

// Copying is the default: a missing service, a failed query and a flag that is off all give false.
bool HostPrefersNoCopy(vyr::ITracer* tracer, vyr::IServiceLocator* locator)
{
    vyr::intrusive_ptr<nimbra::feature_flags::IFeatureFlags> features;
    if (const vyr::result_t result = vyr::TryGetInterface(locator, features.put()); vyr::FAILED(result) || !features)
    {
        VYR_TRACE_ERROR(tracer,
                        "result=" << vyr::FormatResult(result) << ", message=Cannot get IFeatureFlags interface");
        return false;
    }
    // Compared with sOK because sFalse also passes as a success, yet does not mean that the
    // feature is on.
    if (const vyr::result_t result = features->IsFeatureEnabled(kPreferNoCopyFeature); result != vyr::sOK)
    {
        VYR_TRACE_DEBUG(tracer,
                        "result=" << vyr::FormatResult(result)
                                  << ", message=Feature flag is not set or IsFeatureEnabled call results in error");
        return false;
    }
    VYR_TRACE_DEBUG(tracer, "Copying disabled by feature flag");
    return true;
}

// Appends each block to the copy at the file's current position; `position` serves only the
// traces. The blocks must therefore arrive in order and without gaps. The copy is held by
// reference and has to outlive the handler.
class CopyHandler final : public filesystem_services::detail::IDataHandler
{
public:
    CopyHandler(vyr::ITracer* tracer, vyr::NativeFile& copy) noexcept : tracer_(tracer), copy_(copy) {}

    vyr::result_t Handle(std::uint64_t position, vyr::ByteRange block) override
    {
        const auto size = static_cast<std::uint32_t>(block.size());
        std::uint32_t written = 0;
        VYR_RETURN_IF_FAILED(tracer_, copy_.Write(block.data(), size, &written),
                             "Can't write: pos=" << position << ", size=" << size);
        // A short write has to fail, or the system would judge a copy that differs from the
        // content just hashed.
        if (written < size)
            VYR_RETURN(tracer_, vyr::errUnexpected,
                       "Can't write: pos=" << position << ", size=" << size << ", actual=" << written);
        return vyr::sOK;
    }

private:
    vyr::TracerHolder tracer_;
    vyr::NativeFile& copy_;
};

} // namespace

// Tries the cheapest way first: the file by its name when the system's trust check is off, then
// the original file opened here, and a temporary copy last. The reader must not be null, while a
// null file means that the stream has no name.
vyr::result_t AuthenticodeSignatureVerifierImpl::VerifySignatureViaCopy(const VerifiedFile* file, IStreamReader* reader,
                                                                        SignatureVerificationData& data) const
{
    VYR_TRACE_BEGIN(tracer_, Info,
                    " verifying signature by io via copy, flags=" << data.settings->flags
                                                                  << ", fileFormat=" << data.fileFormat);
    // An empty stream is answered before anything is hashed or created: no flags are set, and
    // sFalse sets this apart from a finished check.
    if (reader->GetSize() == 0)
    {
        data.Flags() = {};
        VYR_RETURN_AT(tracer_, Info, vyr::sFalse, "size of io is <= 0");
    }

    if (file && data.IsSystemTrustCheckDisabled())
    {
        // The null handler means that the stream is hashed but not copied. Without a file name
        // this shortcut is not possible, and the stream goes on to the copy.
        VYR_RETURN_IF_FAILED(tracer_, HashForSystemCheck(reader, data, nullptr));
        VYR_TRACE_INFO(tracer_, "System trust check disabled, so verify signature of original file (without coping).");
        VYR_RETURN_END(tracer_, Info, VerifySignatureByFilename(*file, data));
    }

    if (ShouldTryFileItself(file, data))
    {
        // Only FileNotAccessible leads on to the copy. Any other result is final, failures
        // included. The file can be dereferenced because ShouldTryFileItself returns false for
        // null.
        if (const vyr::result_t result = VerifyFileItself(*file, data); result != ProviderResult::FileNotAccessible)
            VYR_RETURN_END(tracer_, Info, result, "Checked by OS as original file opened for reading.");
    }
    return VerifyCopy(file, reader, data);
}

vyr::result_t
AuthenticodeSignatureVerifierImpl::HashForSystemCheck(IStreamReader* reader, SignatureVerificationData& data,
                                                      filesystem_services::detail::IDataHandler* handler) const
{
    // One pass over the reader serves both purposes: the hashes go into the record, and the
    // handler, if there is one, gets the data as well.
    const filesystem_services::detail::ProcessorWithCatalogHashes hasher(locator_.get(), tracer_);
    return hasher.CalculatePlainHashesAndHandleData(IsUnknownFileFormat(data), data.IsRawExternalHashMissing(), reader,
                                                    data, handler);
}

bool AuthenticodeSignatureVerifierImpl::ShouldTryFileItself(const VerifiedFile* file,
                                                            const SignatureVerificationData& data) const
{
    // The order of the tests matters. A special format needs a copy even when the file was opened
    // by name, and the host's preference is asked only when nothing else has decided.
    if (IsSpecialFormat(data.fileFormat))
    {
        VYR_TRACE_DEBUG(tracer_, "Special case (p7x/msi/appx), so have to copy file.");
        return false;
    }
    if (!file)
    {
        VYR_TRACE_DEBUG(tracer_, "File name is empty, so have to copy file.");
        return false;
    }
    if (!data.state.Has(StateFlag::OpenedByName))
        return HostPrefersNoCopy(tracer_, locator_.get());
    VYR_TRACE_DEBUG(tracer_, "Copying disabled by verification flag");
    return true;
}

/// FileNotAccessible when it takes a copy after all.
vyr::result_t AuthenticodeSignatureVerifierImpl::VerifyFileItself(const VerifiedFile& file,
                                                                  SignatureVerificationData& data) const
{
    vyr::NativeFile opened;
    const vyr::result_t openResult = crypto::fsv::GetInternalFactory()->OpenNativeFile(
        file.path, vyr::kReadSharingAll, vyr::CreateDisposition::OpenExisting, {}, opened);
    if (vyr::FAILED(openResult))
    {
        VYR_TRACE_WARNING(tracer_, "result=" << vyr::FormatResult(openResult)
                                             << ", message=Can't open original file for reading "
                                                "(READ + SHARE_READ + SHARE_WRITE + SHARE_DELETE).");
        // Whatever kept the file from opening, the caller gets the one code that makes it fall
        // back to a copy. The real cause appears only in the trace.
        return ProviderResult::FileNotAccessible;
    }

    // The handle travels with the path, so the check has the file already open.
    const vyr::result_t result = VerifySignatureByFilename({file.path, std::move(opened.Handle())}, data);
    if (result == ProviderResult::FileNotAccessible)
        VYR_TRACE_INFO(tracer_, "System signature check of original file failed, so try via copy.");
    return result;
}

// Creates the temporary file, fills it while hashing the stream, and has the system check it. A
// failure on the way returns early, and the holder still cleans up as it goes out of scope.
vyr::result_t AuthenticodeSignatureVerifierImpl::VerifyCopy(const VerifiedFile* file, IStreamReader* reader,
                                                            SignatureVerificationData& data) const
{
    VYR_TRACE_INFO(tracer_, "Get product temporary path.");
    vyr::u16string_t directory;
    VYR_RETURN_IF_FAILED(tracer_, FindTempDirectory(tracer_, locator_.get(), directory),
                         "cannot get system temp folder");

    VYR_TRACE_INFO(tracer_, "Get file extension for temporary file name.");
    // Stays empty for a stream without a name, and the copy's name then gets no dot either.
    std::u16string_view extension;
    if (file)
    {
        VYR_TRACE_INFO(tracer_, "create temporary file from the real one: \"" << file->path << "\"");
        extension = GetFileExtension(file->path);
    }

    VYR_TRACE_INFO(tracer_, "Create temporary file holder.");
    TempFileHolder holder(tracer_);
    // This also decides who deletes the copy. A file checked by name has its handle closed before
    // the check, so it must not vanish on closing; the holder removes it instead. Other copies
    // disappear with their handle.
    const bool byNameOnly = IsSpecialFormat(data.fileFormat);
    VYR_TRACE_INFO(tracer_, "Create temporary file.");
    VYR_RETURN_IF_FAILED(tracer_, holder.CreateTempFile(directory, kCopyPrefix, extension, byNameOnly),
                         "cannot create temporary file.");

    CopyHandler handler(tracer_, holder.GetFile());
    // Has to finish before the handle is moved out of the holder below, since the handler writes
    // through the holder's file.
    VYR_RETURN_IF_FAILED(tracer_, HashForSystemCheck(reader, data, &handler));

    // Declared after the holder and so destroyed before it: by the time the holder removes the
    // file by its path, this object is gone.
    const VerifiedFile copy{holder.GetPath(), std::move(holder.GetFile().Handle())};
    if (byNameOnly)
    {
        VYR_TRACE_INFO(tracer_, "Special case");
        // Safe for the file only because it was created with `deleteExplicitly`. For other formats
        // the handle must stay open until the check is over, or there would be no file left to
        // check.
        copy.handle.Close();
    }
    VYR_RETURN_END(tracer_, Info, VerifySignatureByFilename(copy, data));
}

} // namespace filesystem_services::authenticode
